export type Side = 'top' | 'bottom' | 'left' | 'right';
export type Align = 'start' | 'center' | 'end';

export interface TourStep {
  target: string;
  title: string;
  body: string;
  /** The body while a device (not the demo one) is connected, when the step says otherwise. */
  connectedBody?: string;
  side: Side;
  align: Align;
  beforeAction?: string;
  afterAction?: string;
  deferTarget?: boolean;
  /**
   * Why the control may be missing and how to bring it up, for a control that exists only
   * in some states of its page (a batch with files, a selected pack). When it is missing
   * the step is shown on its own, in the middle of the window, with this text under it.
   */
  needs?: string;
  /**
   * A step left out on purpose while `when` holds (its control cannot exist in this build or
   * setup), without a word to the user; `why` goes to the developer log.
   */
  leaveOut?: { when: () => boolean; why: string };
}

/** A state of the page in which the tour has nothing to point at (an empty library). */
export interface TourUnavailable {
  /** True while the page shows that state. */
  when: () => boolean;
  /** What is missing and what to do about it, told to the user who asked for the tour. */
  reason: string;
}

export interface Tour {
  id: string;
  route?: string;
  label: string;
  description: string;
  steps: TourStep[];
  isReady?: () => boolean;
  unavailable?: TourUnavailable;
}

export const isChoreographed = (s: TourStep) => !!s.beforeAction || !!s.deferTarget;

/** Said under a step whose control is not on the page, when the step says nothing itself. */
export const ABSENT_NOTE = 'Its control is not on this screen right now.';
export const DEMO_NOTE =
  'The demonstration for this step did not appear on this screen, so there is nothing to point at.';

/** The note shown under a step whose control is missing. */
export const missingNote = (s: TourStep) =>
  s.needs ?? (isChoreographed(s) ? DEMO_NOTE : ABSENT_NOTE);

export const isLeftOut = (s: TourStep) => !!s.leaveOut?.when();
