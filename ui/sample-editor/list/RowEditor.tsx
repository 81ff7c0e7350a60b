// The waveform editor opened for one list row, with the tools panel for that sample.
import { useMultisample } from '../state/MultisampleProvider';
import { WaveformEditorModal } from '../markers/WaveformEditorModal';
import { SampleToolsPanel } from '../tools/SampleToolsPanel';
import { useEditorTools } from '../tools/useEditorTools';

const keys = new WeakMap<object, number>();
let nextKey = 0;
function bufferKey(buffer: object | null | undefined): number {
  if (!buffer) return -1;
  if (!keys.has(buffer)) keys.set(buffer, nextKey++);
  return keys.get(buffer) as number;
}

export function RowEditor({ index, onClose }: { index: number; onClose(): void }) {
  const { state, dispatch } = useMultisample();
  const tools = useEditorTools(index);
  const file = state.multisampleFiles[index];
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
