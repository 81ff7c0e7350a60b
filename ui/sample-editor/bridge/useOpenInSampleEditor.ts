// Opens the editor on a file from another tool: a fresh document holding that file, marked
// with the device slot it came from so that it can be written back there.
import { useCallback } from 'react';
import { useNavigate } from 'react-router';
import { useFileLoading } from '../loading/useFileLoading';
import { useMultisample } from '../state/MultisampleProvider';
import { SAMPLE_EDITOR_ROUTE } from '../../core';
import type { DeviceOrigin } from '../state/types';

export { SAMPLE_EDITOR_ROUTE };

export function useOpenInSampleEditor() {
  const { dispatch } = useMultisample();
  const { handleFileUpload } = useFileLoading();
  const navigate = useNavigate();
  return useCallback(
    async (file: File, origin?: DeviceOrigin | null): Promise<boolean> => {
      dispatch({ type: 'CLEAR_ALL_FILES' });
      // Let the cleared document render so the loader routes the file against it.
      await new Promise((resolve) => setTimeout(resolve, 0));
      const loaded = await handleFileUpload([file]);
      if (!loaded) return false;
      if (origin) dispatch({ type: 'SET_DEVICE_ORIGIN', payload: origin });
      navigate(SAMPLE_EDITOR_ROUTE);
      return true;
    },
    [dispatch, handleFileUpload, navigate],
  );
}
