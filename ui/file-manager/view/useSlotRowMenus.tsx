// Builds each row's menu from the page's actions: one row's menu open at a time, closed by the
// page on a disconnect; the tour's demonstration opens it with nothing disabled.
import { useRef, useState, type ReactNode } from 'react';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import { SlotRowMenu, type SlotMenuActions } from './SlotRowMenu';

export interface RowMenuContext {
  slotMap: SlotMap;
  selected: Set<number>;
  selectedOccupied: number[];
  playingSlot: number | null;
  protectUsed: boolean;
  disabled: boolean;
  /** The actions of one slot; bulk ones act on `selectedOccupied`. */
  actionsFor: (slot: number, bulkSlots: number[]) => SlotMenuActions;
}

export function useSlotRowMenus() {
  const [open, setOpen] = useState<{ slot: number; demo: boolean } | null>(null);
  // the page's latest context: a row drawn in an earlier render still runs today's actions
  const latest = useRef<RowMenuContext | null>(null);

  const menuFor = (ctx: RowMenuContext) => {
    latest.current = ctx;
    return (slot: number): ReactNode => {
      const row = ctx.slotMap.get(slot);
      const demo = open?.slot === slot && open.demo;
      const close = () => setOpen(null);
      const raw = ctx.actionsFor(slot, ctx.selectedOccupied);
      const actions = Object.fromEntries(
        Object.entries(raw).map(([key, run]) => [
          key,
          run &&
            (() => {
              close();
              const now = latest.current ?? ctx;
              now.actionsFor(slot, now.selectedOccupied)[key as keyof SlotMenuActions]?.();
            }),
        ]),
      ) as unknown as SlotMenuActions;
      return (
        <SlotRowMenu
          slot={slot}
          label={row ? slotDisplayName(row, `Slot ${slot}`) : `slot ${slot}`}
          occupied={!!row}
          isPlaying={ctx.playingSlot === slot}
          selectedCount={ctx.selected.has(slot) ? ctx.selectedOccupied.length : 0}
          isProtected={ctx.protectUsed && (row?.usedInProjects.length ?? 0) > 0}
          disabled={ctx.disabled && !demo}
          demonstration={demo}
          opened={open?.slot === slot}
          onChange={(opened) => {
            if (demo && !opened) return; // the tour closes its own demonstration
            setOpen(opened ? { slot, demo: false } : null);
          }}
          actions={actions}
        />
      );
    };
  };

  /** What a row's menu shows besides its row: rows are drawn again when one changes. */
  const menuDeps = (ctx: RowMenuContext): readonly unknown[] => [
    ctx.selected,
    ctx.selectedOccupied.length,
    ctx.playingSlot,
    ctx.protectUsed,
    ctx.disabled,
    open?.slot,
    open?.demo,
  ];

  return {
    menuFor,
    menuDeps,
    openSlot: open?.slot ?? null,
    open: (slot: number) => setOpen({ slot, demo: false }),
    openDemo: (slot: number) => setOpen({ slot, demo: true }),
    close: () => setOpen(null),
    /** A scroll closes a menu the user opened; the tour's demonstration scrolls to its row. */
    closeOnScroll: () => setOpen((o) => (o && !o.demo ? null : o)),
  };
}
