// The document's key-zone figures, recomputed only when the samples or the mode change.
import { useMemo } from 'react';
import type { MultisampleState } from '../state/types';
import { type ZoneFigures, computeZoneFigures } from './zoneRanges';

export type { ZoneMap, ZoneRange } from './zoneRanges';

export function useZoneMap(state: MultisampleState): ZoneFigures {
  const { mode, multisampleFiles, singleFile, loopFile, pitchedFile } = state;
  return useMemo(
    () => computeZoneFigures({ mode, multisampleFiles, singleFile, loopFile, pitchedFile }),
    [mode, multisampleFiles, singleFile, loopFile, pitchedFile],
  );
}
