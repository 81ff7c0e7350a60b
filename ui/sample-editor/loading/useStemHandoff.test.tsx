import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { editorFileFromStems } from '../../core';
import { MultisampleProvider, useMultisample } from '../state/MultisampleProvider';
import { STEM_LOAD_FAILED_TITLE, useStemHandoff } from './useStemHandoff';

afterEach(() => {
  cleanup();
  editorFileFromStems.offer(null);
});

function Screen({ upload }: { upload: (files: File[]) => Promise<boolean> }) {
  useStemHandoff(upload);
  const { state } = useMultisample();
  return <span data-testid="mode">{state.mode}</span>;
}

function show(upload: (files: File[]) => Promise<boolean>) {
  return render(
    <MantineProvider>
      <ModalsProvider>
        <MultisampleProvider>
          <Screen upload={upload} />
        </MultisampleProvider>
      </ModalsProvider>
    </MantineProvider>,
  );
}

describe('stem hand-off', () => {
  it('takes the stem once and loads it into single mode', async () => {
    const stem = new File([new Uint8Array(4)], 'vocals.wav');
    const take = vi.fn().mockReturnValueOnce(stem).mockReturnValue(null);
    editorFileFromStems.offer(take);
    const upload = vi.fn().mockResolvedValue(true);
    show(upload);
    await waitFor(() => expect(upload).toHaveBeenCalledWith([stem]));
    expect(screen.getByTestId('mode').textContent).toBe('single');
    expect(take).toHaveBeenCalledTimes(1);
    expect(upload).toHaveBeenCalledTimes(1);
  });

  it('says how to try again when the stem cannot be loaded, and does nothing without one', async () => {
    editorFileFromStems.offer(() => new File([], 'broken.wav'));
    show(vi.fn().mockResolvedValue(false));
    expect(await screen.findByText(STEM_LOAD_FAILED_TITLE)).toBeTruthy();
    cleanup();
    const none = vi.fn(() => null);
    editorFileFromStems.offer(none);
    const upload = vi.fn();
    show(upload);
    // The screen asked for a stem and got none; its effects and what they started have run.
    await act(async () => undefined);
    expect(none).toHaveBeenCalledTimes(1);
    expect(upload).not.toHaveBeenCalled();
  });
});
