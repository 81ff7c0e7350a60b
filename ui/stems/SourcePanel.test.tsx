// The source card tells why a song gets no preview, and whether the whole of it can be split.
import { MantineProvider } from '@mantine/core';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { previewRefusal } from './limits';
import { StemsSourcePanel, type StemsSourcePanelProps } from './SourcePanel';

afterEach(cleanup);

function showUnpreviewed(sourceDuration: number | null, refusal: string | null) {
  const nothing = () => undefined;
  const props: StemsSourcePanelProps = {
    source: { path: '/music/song.mp3', name: 'song' },
    staging: false,
    previewBuffer: null,
    decoding: false,
    sourceDuration,
    previewUnavailable: true,
    previewRefusal: refusal,
    region: null,
    onRegionChange: nothing,
    onChooseFile: nothing,
    onDropFiles: nothing,
    onChooseFromLibrary: nothing,
    packList: null,
    selectedModel: null,
    bitDepth: 16,
    onBitDepthChange: nothing,
    startBlocked: false,
    onStart: nothing,
  };
  render(
    <MantineProvider env="test">
      <StemsSourcePanel {...props} />
    </MantineProvider>,
  );
  return screen.getByRole('status').textContent ?? '';
}

describe('a source without a preview', () => {
  it('names the reason and says a song over the split limit must be cut first', () => {
    const text = showUnpreviewed(36_000, previewRefusal(36_000_000, 36_000));
    expect(text).toContain('This song is 10:00:00 long; songs up to 33:04 are previewed.');
    expect(text).toContain(
      'At most 15:00 can be split at once, so cut the file into parts of up to 15:00 first.',
    );
    expect(text).not.toContain('The whole track will be split');
  });

  it('promises the whole track only when it can be split at once', () => {
    const text = showUnpreviewed(600, null);
    expect(text).toContain(
      'The whole track will be split (10:00). Picking part of it needs a preview.',
    );
    expect(text).not.toContain('cut the file');
  });
});
