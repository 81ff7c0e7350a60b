// The source card tells why a song gets no preview, whether the whole of it can be split, and
// which stems the chosen pack writes.
import { MantineProvider } from '@mantine/core';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { previewRefusal } from './limits';
import { StemsSourcePanel, type StemsSourcePanelProps } from './SourcePanel';

afterEach(cleanup);

function showUnpreviewed(sourceDuration: number | null, refusal: string | null) {
  showPanel(sourceDuration, refusal);
  return screen.getByRole('status').textContent ?? '';
}

function showPanel(
  sourceDuration: number | null,
  refusal: string | null,
  overrides: Partial<StemsSourcePanelProps> = {},
) {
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
    stems: ['drums', 'bass', 'other', 'vocals'],
    bitDepth: 16,
    onBitDepthChange: nothing,
    startBlocked: false,
    onStart: nothing,
    ...overrides,
  };
  render(
    <MantineProvider env="test">
      <StemsSourcePanel {...props} />
    </MantineProvider>,
  );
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

describe('the length and the start button', () => {
  it('says the length is not known yet, and what happens to a song too long, when nothing told it', () => {
    const text = showUnpreviewed(null, null);
    expect(text).toContain('The length of this file is not known yet.');
    expect(text).toContain('a longer one is stopped once that is found');
    expect(text).not.toContain('The whole track will be split.');
  });

  it.each([
    // length known (s), Extract Stems offered
    [null, true],
    [600, true],
    [900, true],
    [3611, false],
  ])('a song of %s s without a selection: Extract Stems enabled %s', (seconds, enabled) => {
    showPanel(seconds, null);
    const button = screen.getByRole('button', { name: 'Extract Stems' });
    expect((button as HTMLButtonElement).disabled).toBe(!enabled);
  });
});

describe('the stems of the chosen pack', () => {
  it.each([
    [['drums', 'bass', 'other', 'vocals'], 'Drums Bass Other Vocals', 'All four'],
    [
      ['drums', 'bass', 'other', 'vocals', 'guitar', 'piano'],
      'Drums Bass Other Vocals Guitar Piano',
      'All six',
    ],
    [['drums', 'bass', 'other', 'vocals', 'synth'], 'Drums Bass Other Vocals Synth', 'All five'],
  ])('lists %j in the given order', (stems, labels, count) => {
    showPanel(600, null, { stems });
    const listed = labels.split(' ').map((label) => screen.getByText(label));
    for (let i = 1; i < listed.length; i++) {
      expect(listed[i - 1].compareDocumentPosition(listed[i])).toBe(
        Node.DOCUMENT_POSITION_FOLLOWING,
      );
    }
    expect(screen.getByText(new RegExp(`^${count} are produced in one pass`))).toBeTruthy();
  });
});

describe('what a split costs', () => {
  it('speaks of the computer the program runs on, not of phones', () => {
    showPanel(180, null, { previewUnavailable: false });
    const card = document.body.textContent ?? '';
    expect(card).toContain('A full song usually takes one to a few minutes on this computer.');
    expect(card).not.toMatch(/phone|tablet/);
  });
});
