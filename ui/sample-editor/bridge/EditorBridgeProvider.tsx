// The editor's document provider plus a live bridge for tools that hand files to the editor
// or render its sample from outside the screen (the sharing service, the File Manager).
import { type ReactNode, useEffect } from 'react';
import { generateTngeFromState } from '../export/generateTnge';
import { renderWithOfflineContext } from '../export/renderSegment';
import { useFileLoading } from '../loading/useFileLoading';
import { MultisampleProvider, useMultisample } from '../state/MultisampleProvider';
import { setLiveEditor } from './sampleEditorBridge';

function BridgeSource() {
  const { state, kitPadNotes } = useMultisample();
  const { handleFileUpload } = useFileLoading();
  useEffect(() => {
    setLiveEditor({
      handleFileUpload,
      generateTNGEData: () =>
        generateTngeFromState({ state, kitPadNotes, render: renderWithOfflineContext }),
      presetName: state.presetName,
    });
    return () => setLiveEditor(null);
  }, [handleFileUpload, state, kitPadNotes]);
  return null;
}

export function EditorBridgeProvider({ children }: { children: ReactNode }) {
  return (
    <MultisampleProvider>
      <BridgeSource />
      {children}
    </MultisampleProvider>
  );
}
