// Bringing a slot's row into view in the page's scroll area.
export const SCROLL_VIEWPORT = '[data-testid="slot-scroll"] .mantine-ScrollArea-viewport';

export const rowElement = (slot: number) =>
  document.querySelector<HTMLElement>(`[data-slot="${slot}"]`);

/**
 * Scrolls to a slot's row on the next frame. Browsing with the arrow keys ("nearest") keeps
 * two rows visible beyond the chosen one, so the user sees what comes next; the scroll margin
 * leaves that room.
 */
export const scrollToSlot = (slot: number, block: ScrollLogicalPosition) =>
  requestAnimationFrame(() => {
    const row = rowElement(slot);
    if (!row) return;
    row.style.scrollMarginBlock = block === 'nearest' ? `${2 * row.offsetHeight}px` : '';
    row.scrollIntoView({ block });
  });

export const scrollSlotsToTop = () => document.querySelector(SCROLL_VIEWPORT)?.scrollTo({ top: 0 });
