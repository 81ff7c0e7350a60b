// The scrolling a tour does to show its steps, undone when the tour ends: the page is left
// where the user had it, not where the last step happened to be.

// Hidden overflow counts: the tour's highlight hides the scroll bars of the step's
// ancestors while it shows, and scrolling into view still moves them.
const scrolls = (overflow: string) => /auto|scroll|overlay|hidden/.test(overflow);

function isScrollable(el: Element): boolean {
  if (el.scrollHeight <= el.clientHeight && el.scrollWidth <= el.clientWidth) return false;
  const { overflowY, overflowX } = getComputedStyle(el);
  return scrolls(overflowY) || scrolls(overflowX);
}

/** The element's scrolling ancestors, nearest first, ending with the document's own scroller. */
export function scrollersOf(el: Element): Element[] {
  const found: Element[] = [];
  for (let at = el.parentElement; at; at = at.parentElement) if (isScrollable(at)) found.push(at);
  const root = document.scrollingElement;
  if (root && !found.includes(root)) found.push(root);
  return found;
}

/** True when the whole element is inside the window and inside each area that scrolls it. */
export function isFullyShown(el: Element): boolean {
  const box = el.getBoundingClientRect();
  if (box.top < 0 || box.left < 0) return false;
  if (box.bottom > window.innerHeight || box.right > window.innerWidth) return false;
  return scrollersOf(el).every((s) => {
    if (s === document.scrollingElement) return true;
    const area = s.getBoundingClientRect();
    return (
      box.top >= area.top &&
      box.bottom <= area.bottom &&
      box.left >= area.left &&
      box.right <= area.right
    );
  });
}

export interface TourScroll {
  /** Notes where the areas that scroll `el` stand, before anything brings it into view. */
  remember(el: Element): void;
  /** Brings a step's element into view when any of it is hidden; a shown one is left alone. */
  show(el: Element, behavior: ScrollBehavior): void;
  /** Puts every area the tour scrolled back where it was, if the page is still the same. */
  restore(): void;
}

export function trackTourScroll(): TourScroll {
  const page = window.location.href;
  const before = new Map<Element, { top: number; left: number }>();
  const remember = (el: Element) => {
    for (const s of scrollersOf(el))
      if (!before.has(s)) before.set(s, { top: s.scrollTop, left: s.scrollLeft });
  };
  return {
    remember,
    show(el, behavior) {
      if (isFullyShown(el)) return;
      remember(el);
      el.scrollIntoView({ block: 'center', behavior });
    },
    restore() {
      // Another page now fills the same scroller: its own offset is not ours to change.
      if (window.location.href === page)
        for (const [s, at] of before) {
          s.scrollTop = at.top;
          s.scrollLeft = at.left;
        }
      before.clear();
    },
  };
}
