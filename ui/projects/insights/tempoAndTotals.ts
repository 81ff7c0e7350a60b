// The tempo histogram and the library's lifetime totals.
import { normalizeProjectBpm } from '../../project-codec';
import type { DecodedInsightsProject, InsightsProjectSummary } from './insightsInputs';

export interface BpmBin {
  rangeStart: number;
  rangeEnd: number;
  count: number;
  label: string;
}

export interface BpmHistogram {
  bins: BpmBin[];
  mean: number;
  min: number;
  max: number;
  mode: string;
  total: number;
}

export function computeBpmHistogram(
  projects: readonly Pick<InsightsProjectSummary, 'bpm'>[],
  binSize = 10,
): BpmHistogram {
  const bpms = projects.map((p) => normalizeProjectBpm(p.bpm));
  if (bpms.length === 0) return { bins: [], mean: 0, min: 0, max: 0, mode: '', total: 0 };
  const min = Math.min(...bpms);
  const max = Math.max(...bpms);
  const first = Math.floor(min / binSize) * binSize;
  const last = Math.ceil((max + 0.0001) / binSize) * binSize;
  const bins: BpmBin[] = [];
  for (let start = first; start < last; start += binSize)
    bins.push({
      rangeStart: start,
      rangeEnd: start + binSize,
      count: 0,
      label: `${start}-${start + binSize - 1}`,
    });
  for (const bpm of bpms)
    bins[Math.min(bins.length - 1, Math.floor((bpm - first) / binSize))].count++;
  const top = bins.reduce((best, bin) => (bin.count > best.count ? bin : best), bins[0]);
  return {
    bins,
    mean: bpms.reduce((a, b) => a + b, 0) / bpms.length,
    min,
    max,
    mode: top.label,
    total: bpms.length,
  };
}

export interface LibraryTotals {
  projects: number;
  patterns: number;
  scenes: number;
  notes: number;
}

export function computeLibraryTotals(decoded: readonly DecodedInsightsProject[]): LibraryTotals {
  return decoded.reduce(
    (sum, d) => ({
      projects: sum.projects + 1,
      patterns: sum.patterns + d.patternCount,
      scenes: sum.scenes + d.sceneCount,
      notes: sum.notes + d.noteCount,
    }),
    { projects: 0, patterns: 0, scenes: 0, notes: 0 },
  );
}
