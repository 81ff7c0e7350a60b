// What the viewer page shows from where it stands: the project of the source on show (the
// one loaded, else the one remembered for that source), its name, notices, error and
// the line shown while nothing is loaded; and whether a device slot needs loading.
import type { ProjectModel } from '../../project-codec';
import type { viewerMemory } from './viewerMemory';

type RememberedDevice = ReturnType<typeof viewerMemory.device>;
type RememberedLibrary = ReturnType<typeof viewerMemory.library>;

export interface ViewerState {
  /** The library project asked for by the address; null: the device's slots. */
  libraryId: string | null;
  /** A real device (not the demo) is connected. */
  connected: boolean;
  slot: string;
  serial: string | null;
  /** The device's product name, or a generic one. */
  product: string;
  project: ProjectModel | null;
  error: string | null;
  loading: boolean;
  libraryName: string;
  libraryNotices: string[];
  remembered: { device: RememberedDevice; library: RememberedLibrary };
}

export interface ViewerShown {
  /** A source is on show: a library project, or a connected device. */
  sourceShown: boolean;
  project: ProjectModel | null;
  error: string | null;
  loading: boolean;
  libraryName: string;
  libraryNotices: string[];
  /** The name the project's sounds and effects are described for. */
  modelName: string;
  /** The line in place of a project while none is shown. */
  emptyText: string;
}

export function viewerShown(state: ViewerState): ViewerShown {
  const { libraryId, connected, slot, serial, product, project, remembered } = state;
  const library = libraryId && remembered.library?.id === libraryId ? remembered.library : null;
  const device = remembered.device;
  const deviceMemoryFits =
    !libraryId && connected && device?.slot === slot && device.serial === serial;
  const sourceShown = !!libraryId || connected;
  const fromMemory = library && !project;
  const loading = sourceShown && state.loading;
  return {
    sourceShown,
    project: !sourceShown
      ? null
      : (project ?? (library?.project || null) ?? (deviceMemoryFits ? device.project : null)),
    error: sourceShown ? state.error : null,
    loading,
    libraryName: fromMemory ? library.name : state.libraryName,
    libraryNotices: fromMemory ? library.notices : state.libraryNotices,
    modelName: libraryId ? (connected ? product : 'EP Project') : product,
    emptyText: loading
      ? ' '
      : libraryId
        ? 'This library project could not be shown.'
        : `No project is loaded from slot ${slot}. Choose a slot and press Load.`,
  };
}

/**
 * Whether the device's slot is loaded now: not in library mode, not without a device, and
 * not when the project remembered for this device and slot is still shown. A project
 * remembered from another device is forgotten.
 */
export function deviceLoadPlan(
  libraryId: string | null,
  connected: boolean,
  slot: string,
  serial: string | null,
  remembered: RememberedDevice,
): { forget: boolean; load: boolean } {
  if (libraryId) return { forget: false, load: false };
  const forget = !!remembered && remembered.serial !== serial;
  const kept = forget ? null : remembered;
  return { forget, load: connected && !(kept && kept.slot === slot && kept.serial === serial) };
}
