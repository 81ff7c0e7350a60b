// A slot's actions: deleting duplicate copies leaves factory ROM slots alone and drops only the
// deleted slots from the selection; duplicating a slot selects the copy in the next free slot.
import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { FileManagerController } from '../loader/FileManagerController';
import { buildSlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import { namedSlotRow } from '../testing/slotRows';
import { useSlotActions } from './useSlotActions';

// opening in the editor needs the router and the editor's document; it is not under test here
vi.mock('./useOpenSlotInEditor', () => ({
  useOpenSlotInEditor: () => ({ handleEdit: vi.fn(), opening: null, percent: null }),
}));
vi.mock('@mantine/notifications', () => ({ notifications: { show: vi.fn() } }));

const slotMap = buildSlotMap([3, 4, 5, 6].map(namedSlotRow));

function setUp(options: { rom?: number[]; failDelete?: number[] } = {}) {
  const rom = new Set(options.rom ?? []);
  const controller = {
    isRomSlot: (slot: number) => rom.has(slot),
    deleteSlots: vi.fn(async (slots: number[]) => ({
      deleted: slots.filter((s) => !options.failDelete?.includes(s)),
      failed: slots.filter((s) => options.failDelete?.includes(s)),
      refused: [],
      changed: [],
      unknown: [],
      failedReason: null,
    })),
    setError: vi.fn(),
  };
  const work = { duplicate: vi.fn(async () => ({ success: true })), batchRename: vi.fn() };
  const { result } = renderHook(() => {
    const [selected, setSelected] = useState(new Set([3, 4, 5, 6]));
    const actions = useSlotActions({
      controller: controller as unknown as FileManagerController,
      work: work as unknown as SlotWork,
      serial: 'S1',
      product: 'EP-133',
      slotMap,
      setSelected,
      openRowMenu: vi.fn(),
      pickFileFor: vi.fn(),
    });
    return { actions, selected };
  });
  return { result, controller, work };
}

describe('slot actions', () => {
  it('deletes only writable duplicate copies and keeps the rest selected', async () => {
    const { result, controller } = setUp({ rom: [4], failDelete: [6] });
    let deleted: number[] = [];
    await act(async () => {
      deleted = await result.current.actions.handleDeleteDuplicateSlots([4, 5, 6]);
    });
    expect(controller.deleteSlots).toHaveBeenCalledWith([5, 6]);
    expect(deleted).toEqual([5]);
    expect([...result.current.selected].sort()).toEqual([3, 4, 6]);
  });

  it('duplicates a slot into the next free one and selects the copy', async () => {
    const { result, work } = setUp({ rom: [7] });
    await act(async () => {
      await result.current.actions.handleDuplicate(5);
    });
    expect(work.duplicate).toHaveBeenCalledWith(5, 8); // 6 is taken, 7 is factory ROM
    expect([...result.current.selected]).toEqual([8]);
  });
});
