// The waveform editor dialog opened for one sample (a list row, or the single-sample view's
// sample), with the tools panel for that sample.
import { slotKey } from '../state/modeSwitch';
import { useMultisample } from '../state/MultisampleProvider';
import { SampleToolsPanel } from './SampleToolsPanel';
import { useEditorTools } from './useEditorTools';
import { WaveformEditorModal } from '../markers/WaveformEditorModal';

const keys = new WeakMap<object, number>();
let nextKey = 0;
function bufferKey(buffer: object | null | undefined): number {
  if (!buffer) return -1;
  if (!keys.has(buffer)) keys.set(buffer, nextKey++);
  return keys.get(buffer) as number;
}

/** `index` is the list position in the list layouts; the single-sample modes ignore it. */
export function SampleEditorDialog({ index, onClose }: { index: number; onClose(): void }) {
  const { state, dispatch } = useMultisample();
  const tools = useEditorTools(index);
  const key = slotKey(state.mode);
  const file = key ? state[key] : state.multisampleFiles[index];
  if (!file) return null;
  return (
    <WaveformEditorModal
      // A tool that replaces the audio starts the dialog afresh on the new buffer.
      key={bufferKey(file.audioBuffer)}
      isOpen
      onClose={onClose}
      audioBuffer={file.audioBuffer ?? null}
      fileName={file.name}
      initialInPoint={file.inPoint}
      initialOutPoint={file.outPoint}
      initialLoopStart={file.loopStart}
      initialLoopEnd={file.loopEnd}
      globalAttack={state.globalParams.attack}
      globalRelease={state.globalParams.release}
      globalPan={state.globalParams.pan}
      outputSettings={state.outputSettings}
      onSave={(inPoint, outPoint, loopStart, loopEnd) =>
        dispatch({
          type: 'UPDATE_FILE',
          payload: { index, updates: { inPoint, outPoint, loopStart, loopEnd } },
        })
      }
      toolsPanel={<SampleToolsPanel tools={tools} />}
    />
  );
}
