// What the viewer remembers for the rest of the run: the last project from each source and
// the chosen tab, so returning to the page shows them again without loading.
import type { ProjectModel } from '../../project-codec';

export type ViewerTab = 'pads' | 'timeline';

interface Memory {
  device: { slot: string; project: ProjectModel; serial: string | null } | null;
  library: { id: string; project: ProjectModel; name: string; notices: string[] } | null;
  tab: ViewerTab;
}

const memory: Memory = { device: null, library: null, tab: 'pads' };

export const viewerMemory = {
  device: () => memory.device,
  library: () => memory.library,
  tab: () => memory.tab,
  rememberDevice(slot: string, project: ProjectModel, serial: string | null) {
    memory.device = { slot, project, serial };
  },
  /** `notices`: what the load said of the record (what nothing checked, damaged sounds). */
  rememberLibrary(id: string, project: ProjectModel, name: string, notices: string[] = []) {
    memory.library = { id, project, name, notices };
  },
  forgetDevice() {
    memory.device = null;
  },
  setTab(tab: ViewerTab) {
    memory.tab = tab;
  },
};
