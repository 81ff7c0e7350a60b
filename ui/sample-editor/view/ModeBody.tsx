// The working area of the current mode: the single-sample view with its tools, or the
// keyboard or pad grid above the sample list.
import { Button, Paper, SegmentedControl, Stack } from '@mantine/core';
import { type DragEvent, memo, useState } from 'react';
import { isPhone } from '../../core';
import { PianoKeyboard } from '../keyboard/PianoKeyboard';
import { useZonePlayback } from '../keyboard/useZonePlayback';
import { SampleDropZone } from '../list/SampleDropZone';
import { RESET_VIEW, type ZoomView, zoomIn, zoomOut } from '../../waveform';
import { PadGrid } from '../pads/PadGrid';
import { slotKey } from '../state/modeSwitch';
import { useEditorSelector } from '../state/MultisampleProvider';
import type { EditorMode, MultisampleFile } from '../state/types';
import { SampleToolsPanel } from '../tools/SampleToolsPanel';
import { UndoRedoButtons } from '../tools/UndoRedoButtons';
import { useEditorTools } from '../tools/useEditorTools';
import { LoopSettings, PitchedSettings } from './ModeExtras';
import { SamplePreview } from './SamplePreview';
import type { useFileLoading } from '../loading/useFileLoading';

type Loader = ReturnType<typeof useFileLoading>;

const pickMode = (v: { state: { mode: EditorMode } }) => v.state.mode;

function LayoutSwitch({ onModeChange }: { onModeChange(mode: EditorMode): void }) {
  const mode = useEditorSelector(pickMode);
  return (
    <SegmentedControl
      size="xs"
      aria-label="Multisample layout"
      value={mode}
      onChange={(v) => onModeChange(v as EditorMode)}
      data={[
        { value: 'multisample', label: 'Melodic' },
        { value: 'kit', label: 'Drum Kit' },
      ]}
    />
  );
}

function SingleBody({ loader, file }: { loader: Loader; file: MultisampleFile | null }) {
  const mode = useEditorSelector(pickMode);
  const tools = useEditorTools(0);
  const [view, setView] = useState<ZoomView>(RESET_VIEW);
  // Another sample starts with the whole of it in view.
  const [shownBuffer, setShownBuffer] = useState(file?.audioBuffer);
  if (shownBuffer !== file?.audioBuffer) {
    setShownBuffer(file?.audioBuffer);
    if (view !== RESET_VIEW) setView(RESET_VIEW);
  }
  return (
    <Stack gap="sm">
      <SamplePreview
        file={file}
        onFileSelect={(f) => void loader.handleFileUpload([f])}
        onClear={() => loader.handleClearSingleFile(0)}
        showLoopMarkers={mode === 'loop'}
        disabled={loader.isLoading}
        zoomLevel={view.zoomLevel}
        zoomStart={view.zoomStart}
        onZoomChange={setView}
      />
      {file?.audioBuffer ? (
        <SampleToolsPanel
          tools={tools}
          view={{
            zoomLevel: view.zoomLevel,
            onZoomIn: () => setView((v) => zoomIn(v)),
            onZoomOut: () => setView((v) => zoomOut(v)),
            onZoomReset: () => setView(RESET_VIEW),
          }}
        />
      ) : (
        // the sample was undone away: what brings it back stays in reach
        (tools.canUndo || tools.canRedo) && <UndoRedoButtons tools={tools} />
      )}
      {mode === 'loop' && <LoopSettings />}
      {mode === 'pitched' && <PitchedSettings />}
    </Stack>
  );
}

function ListBody({
  loader,
  onModeChange,
}: {
  loader: Loader;
  onModeChange(mode: EditorMode): void;
}) {
  const kit = useEditorSelector(pickMode) === 'kit';
  const playback = useZonePlayback();
  const [pinned, setPinned] = useState(true);
  const [keyboardShown, setKeyboardShown] = useState(false);
  const switcher = <LayoutSwitch onModeChange={onModeChange} />;
  const instrument = kit ? (
    <PadGrid
      onPadDrop={(p, f) => void loader.handleKitPadDrop(p, f)}
      headerExtra={switcher}
      dataTour="sample-editor.kit"
    />
  ) : (
    <PianoKeyboard
      onKeyClick={playback.handleKeyClick}
      onKeyRelease={playback.handleKeyRelease}
      onKeyDrop={(note, files) => void loader.handleKeyDrop(note, files)}
      onSampleNoteDrop={loader.handleSampleNoteDrop}
      isPinned={pinned}
      onTogglePin={() => setPinned((p) => !p)}
      headerExtra={switcher}
      dataTour="sample-editor.multisample"
    />
  );
  const list = (
    <Paper
      p={4}
      radius="md"
      onDragOver={(e: DragEvent) => loader.handleDragOver(e)}
      onDragLeave={loader.handleDragLeave}
      onDrop={(e: DragEvent) => loader.handleDrop(e)}
      style={{
        border: loader.isDragging
          ? '2px dashed var(--mantine-color-cyan-6)'
          : '2px solid transparent',
      }}
    >
      <SampleDropZone
        onFileUpload={(files) => void loader.handleFileUpload(files)}
        onWaveformRef={playback.handleWaveformRef}
      />
    </Paper>
  );
  if (isPhone && !kit) {
    return (
      <Stack gap="sm">
        {list}
        <Button variant="default" onClick={() => setKeyboardShown((s) => !s)}>
          {keyboardShown ? 'Hide Keyboard' : 'Show Keyboard'}
        </Button>
        {keyboardShown && instrument}
      </Stack>
    );
  }
  return (
    <Stack gap="sm">
      {instrument}
      {list}
    </Stack>
  );
}

/** Memoised: the loader and the mode callback keep their identity, so a change elsewhere on
 * the screen (the name being typed) does not reach the list, the keyboard or the pads. */
export const ModeBody = memo(function ModeBody({
  loader,
  onModeChange,
}: {
  loader: Loader;
  onModeChange(mode: EditorMode): void;
}) {
  const { mode, file } = useEditorSelector((v) => {
    const key = slotKey(v.state.mode);
    return { mode: v.state.mode, file: key ? v.state[key] : null };
  });
  if (mode === 'multisample' || mode === 'kit')
    return <ListBody loader={loader} onModeChange={onModeChange} />;
  return <SingleBody loader={loader} file={file} />;
});
