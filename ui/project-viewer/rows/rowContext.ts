// What every timeline row reads from the view, passed down as one object.
import type { GroupLetter } from '../../project-codec';
import type { AutomationParam } from '../model/automation';
import type { BarsPerScene, SceneBoundary } from '../model/timelineMaths';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import type { CurveIndex, SoundSources } from '../engine/types';
import type { TickRange } from './rowLayout';
import type { PreviewPlayhead } from './usePreviewPlayhead';

export interface SelectedNote {
  group: GroupLetter;
  padIndex: number;
  tick: number;
}

export interface PreviewRequest {
  buffer: AudioBuffer;
  midiNote: number;
  soundId: number;
  previewId: string;
  trimStart?: number;
  trimLength?: number;
  /** Blocks play their composite as it is (rate 1, no root-note transposition). */
  asIs?: boolean;
  group?: GroupLetter;
}

/** A right-click on a group row, a pad lane header or a note lane, offering its exports. */
export interface RowMenuRequest {
  kind: 'group' | 'pad';
  group: GroupLetter;
  padIndex?: number;
  soundName?: string;
  hasEvents: boolean;
  /** Where the pointer was, in window coordinates. */
  x: number;
  y: number;
  /** Scene index under the pointer; null where the row has no time axis. */
  scene: number | null;
}

export interface RowContext {
  pixelsPerBeat: number;
  timelineWidth: number;
  tempo: number;
  barsPerScene: BarsPerScene;
  boundaries: readonly SceneBoundary[];
  visibleRange: TickRange;
  currentScene: number;
  pendingScene: number | null;
  previewsDisabled: boolean;
  playhead: PreviewPlayhead;
  selectedNote: SelectedNote | null;
  waveformKey: number;
  freeRunning: boolean;
  loopPhaseSeconds: number;
  visibleParams: ReadonlySet<AutomationParam>;
  displayMode: 'overlay' | 'lanes';
  pianoRoll: boolean;
  sounds: SoundSources & {
    getThumbnail(soundId: number): string | null;
    renderRangeThumbnail(soundId: number, startFrame: number, frameCount: number): string | null;
    renderPlaybackThumbnail(
      soundId: number,
      seconds: number,
      playbackRate: number,
      startFrame: number,
      frameCount: number,
      phaseSeconds?: number,
    ): string | null;
  };
  curveIndex: CurveIndex;
  preview(request: PreviewRequest): void;
  selectNote(note: SelectedNote, event: TimelineNoteEvent): void;
  openInspector(group: GroupLetter, soundId: number): void;
  navigateToScene(index: number): void;
  openRowMenu(request: RowMenuRequest): void;
}
