export type Side = 'top' | 'bottom' | 'left' | 'right';
export type Align = 'start' | 'center' | 'end';

export interface TourStep {
  target: string;
  title: string;
  body: string;
  side: Side;
  align: Align;
  beforeAction?: string;
  afterAction?: string;
  deferTarget?: boolean;
}

export interface Tour {
  id: string;
  route?: string;
  label: string;
  description: string;
  steps: TourStep[];
  isReady?: () => boolean;
}

export const isChoreographed = (s: TourStep) => !!s.beforeAction || !!s.deferTarget;
