// When a waiting tour may start. One tour at a time, never over an open dialog: a tour
// the user asked for waits its turn; a tour offered on its own (a page's first visit) is
// dropped instead, and offered again on the next visit, so that closing one tour or
// dialog never sets off another.
import { hasBlockingModal } from '../../core/help/tourSignals';

export type TourGate = 'start' | 'wait' | 'drop';

export interface TourGateInput {
  asked: boolean; // the user started it (replay, "Tour this tool") or it is the welcome tour
  leftPage: boolean; // the user has moved away from the tour's page
  modalOpen: boolean;
  otherTourActive: boolean;
  waitedMs: number; // time spent waiting for the first control
  ready: boolean; // the page says it is ready and the first control is there
}

export const GIVE_UP_MS = 5000;

export function tourGate(i: TourGateInput): TourGate {
  if (i.leftPage && !i.asked) return 'drop';
  if (i.modalOpen || i.otherTourActive) return i.asked ? 'wait' : 'drop';
  if (i.ready) return 'start';
  return i.waitedMs > GIVE_UP_MS ? 'drop' : 'wait';
}

// Any open modal: the ones screens register, and every dialog the toolkit shows as modal
// (the tour's own popover is not one).
export function isModalOpen(): boolean {
  if (hasBlockingModal()) return true;
  return Array.from(document.querySelectorAll('[role="dialog"][aria-modal="true"]')).some(
    (el) => !el.closest('.driver-popover'),
  );
}
