// Whether the stem splitter can run here, as a hook. Offered by the stem splitter; taken by
// the sample editor (its "Split stems" offer) and the shell (the page's visibility).
import { defineHandoff } from './handoff';

export interface StemsStatus {
  // Unknown (null) until the stem service has answered.
  status: { sidecar_available?: boolean } | null;
  failed: boolean;
}

export type UseStemsStatus = () => StemsStatus;

export const stemSplitterStatus = defineHandoff<UseStemsStatus>('stem splitter status');
