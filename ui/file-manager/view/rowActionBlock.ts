// Why a row's actions are unavailable right now, in the words the disabled controls show.

import type { PlaybackLocation } from '../loader/FileManagerController';

export interface RowActionState {
  /** A slot operation, a download, a restore or an optimise is running. */
  operating: boolean;
  /** The slot list is being re-read from the device. */
  syncing: boolean;
  /** Sample details are being read in the background. */
  loadingMetadata: boolean;
  location: PlaybackLocation;
  /** This row's details are already known. */
  hasMetadata: boolean;
}

/**
 * The reason a row's play, edit and menu controls are disabled, or null when they act.
 * Background reading holds the device's transfer channel, so device playback waits for it;
 * computer playback only needs the row's own details.
 */
export function rowActionBlock(state: RowActionState): string | null {
  if (state.operating) return 'Operation in progress...';
  if (state.syncing) return 'Caching device files...';
  if (state.loadingMetadata && (state.location === 'device' || !state.hasMetadata))
    return 'Loading metadata...';
  return null;
}

/** The accessible name of a row control: its usual name, or the unavailable form. */
export function rowActionLabel(usual: string, unavailable: string, blocked: string | null) {
  return blocked ? `${unavailable} (unavailable)` : usual;
}
