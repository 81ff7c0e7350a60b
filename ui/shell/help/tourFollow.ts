// Keeps a tour's popover and highlight on the control they point at while the page moves it:
// a card that grows once the device answers, or is pushed down by a notice above it, would
// otherwise have the popover left lying over its own buttons.
import { autoUpdate } from '@floating-ui/dom';

export interface TargetFollower {
  /** Follows `target` from now on, with `popover` the step's popover; the step before is let go. */
  follow(target: Element, popover: HTMLElement): void;
  stop(): void;
}

/**
 * Calls `place` whenever the target moves or changes size, the popover changes size, or an
 * area that scrolls either one scrolls or resizes; not for the placement that was just done.
 */
export function followTarget(place: () => void): TargetFollower {
  let release: (() => void) | null = null;
  const stop = () => {
    release?.();
    release = null;
  };
  return {
    follow(target, popover) {
      stop();
      let placed = false;
      release = autoUpdate(target, popover, () => {
        // the first call comes at once, while the engine is placing the popover itself
        if (placed) place();
        placed = true;
      });
    },
    stop,
  };
}
