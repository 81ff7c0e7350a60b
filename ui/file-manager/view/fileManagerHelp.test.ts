import { describe, expect, it } from 'vitest';
import { bulkHelp, nameHeaderHelp, selectionHelp, undoHelp } from './fileManagerHelp';

describe('hover help built from the page state', () => {
  it.each([
    [
      'one entry on Windows/Linux',
      undoHelp('Move of slot 5 to 8', 1, false)[1],
      'Click to undo the move of slot 5 to 8, or press Ctrl+Z.  Only the most recent operation can be undone.  Undo is cleared when the device disconnects.  Deletions use the recycle bin, not undo.',
    ],
    [
      'several entries on Apple systems',
      undoHelp('Swap of slots 2 and 9', 3, true)[1],
      'Click to undo the swap of slots 2 and 9, or press ⌘Z.  2 earlier operations can be undone after it.  Undo is cleared when the device disconnects.  Deletions use the recycle bin, not undo.',
    ],
    [
      'one selected sample',
      selectionHelp(1)[1],
      '1 sample selected. Click slots to select, Shift+click to select a range, Cmd/Ctrl+click to toggle selection.',
    ],
    [
      'a pack of one sample',
      bulkHelp(1).pack[1],
      'Save the 1 selected sample as a local Sample Pack you can push to any EP device later.',
    ],
    [
      'a pack of four samples',
      bulkHelp(4).pack[1],
      'Save the 4 selected samples as a local Sample Pack you can push to any EP device later.',
    ],
  ])('%s', (_case, text, expected) => {
    expect(text).toBe(expected);
  });

  it('the name header names the search shortcut of the platform', () => {
    expect(nameHeaderHelp(true)[1]).toContain('Press ⌘F to search.');
    expect(nameHeaderHelp(false)[1]).toContain('Press Ctrl+F to search.');
  });
});
