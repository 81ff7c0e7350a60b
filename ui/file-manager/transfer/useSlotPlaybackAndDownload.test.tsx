// Browsing with the arrow keys and previewing under a drag: which slot gets chosen and played,
// and where the demo device stays silent.
import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { FileManagerController } from '../loader/FileManagerController';
import { SLOT_CATEGORIES, buildSlotMap } from '../model/slotModel';
import { useSlotPlaybackAndDownload, type BrowseKey } from './useSlotPlaybackAndDownload';
import { namedSlotRow as row } from '../testing/slotRows';

// KICK shows 3, 4 and 6 (5 empty); SNARE's first sound is 101
const slotMap = buildSlotMap([3, 4, 6, 101].map(row));

function setUp(options: { selected: number[]; autoPreview?: boolean; readOnly?: boolean }) {
  const controller = {
    play: vi.fn(async () => undefined),
    stopPreview: vi.fn(async () => undefined),
    getState: () => ({ playingSlot: 4 }),
  };
  const moves = {
    changeTab: vi.fn(),
    selectOnly: vi.fn(),
    setLastClicked: vi.fn(),
    scrollToTop: vi.fn(),
    scrollNear: vi.fn(),
  };
  const { result } = renderHook(() =>
    useSlotPlaybackAndDownload({
      controller: controller as unknown as FileManagerController,
      readOnly: options.readOnly ?? false,
      location: 'computer',
      autoPreview: options.autoPreview ?? true,
      browse: {
        table: SLOT_CATEGORIES,
        currentTab: 'KICK',
        rows: [3, 4, 5, 6],
        slotMap,
        showOnlyUsed: false,
        selected: new Set(options.selected),
        ...moves,
      },
    }),
  );
  return { hook: result.current, controller, moves };
}

describe('arrow-key browsing', () => {
  it.each<[BrowseKey, number[], number | null, string | null]>([
    // key, selection before, slot chosen, tab opened
    ['ArrowDown', [4], 6, null], // skips the empty slot 5
    ['ArrowUp', [4], 3, null],
    ['ArrowDown', [6], null, null], // the last row stays
    ['ArrowDown', [3, 4], null, null], // only a single selection moves
    ['ArrowRight', [4], 101, 'SNARE'],
    ['ArrowLeft', [4], null, null], // no tab before the first
  ])('%s from %j chooses %s', (key, selected, chosen, tab) => {
    const { hook, controller, moves } = setUp({ selected });
    hook.handleArrowKey(key);
    if (chosen === null) {
      expect(moves.selectOnly).not.toHaveBeenCalled();
      expect(controller.play).not.toHaveBeenCalled();
      return;
    }
    expect(moves.selectOnly).toHaveBeenCalledWith(chosen);
    expect(controller.play).toHaveBeenCalledWith(chosen, 'computer');
    if (tab) {
      expect(moves.changeTab).toHaveBeenCalledWith(tab);
      expect(moves.scrollToTop).toHaveBeenCalled();
    } else {
      expect(moves.setLastClicked).toHaveBeenCalledWith(chosen);
      expect(moves.scrollNear).toHaveBeenCalledWith(chosen);
    }
  });

  it('moves without playing when auto-preview is off, and the demo device never plays', () => {
    const quiet = setUp({ selected: [4], autoPreview: false });
    quiet.hook.handleArrowKey('ArrowDown');
    expect(quiet.moves.selectOnly).toHaveBeenCalledWith(6);
    expect(quiet.controller.play).not.toHaveBeenCalled();

    const demo = setUp({ selected: [4], readOnly: true });
    demo.hook.handleArrowKey('ArrowDown');
    demo.hook.handlePlay(3);
    expect(demo.controller.play).not.toHaveBeenCalled();
  });
});

describe('preview under a drag', () => {
  it('plays a held row unless it already plays, and stops where it plays', () => {
    const { hook, controller } = setUp({ selected: [] });
    hook.dragPreview.onPreview(4); // already playing
    hook.dragPreview.onPreview(6);
    hook.dragPreview.onStopPreview();
    expect(controller.play.mock.calls).toEqual([[6, 'computer']]);
    expect(controller.stopPreview).toHaveBeenCalledWith('computer');
  });
});
