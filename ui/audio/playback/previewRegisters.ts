// Every preview sounding anywhere in the UI, so that live controls (pan, volume,
// transpose) and "stop all" reach them whichever screen started them.

const panNodes = new Set<StereoPannerNode>();
const gainNodes = new Set<GainNode>();
const baseRates = new Map<AudioBufferSourceNode, number>();

export interface PreviewNodes {
  source: AudioBufferSourceNode;
  gainNode: GainNode;
  panNode: StereoPannerNode;
}

export function registerPreview(nodes: PreviewNodes, baseRate: number): void {
  panNodes.add(nodes.panNode);
  gainNodes.add(nodes.gainNode);
  baseRates.set(nodes.source, baseRate);
}

export function unregisterPreview(nodes: PreviewNodes): void {
  panNodes.delete(nodes.panNode);
  gainNodes.delete(nodes.gainNode);
  baseRates.delete(nodes.source);
}

export function ignoreFault(action: () => void): void {
  try {
    action();
  } catch {
    // stopping or disconnecting a node that already ended is harmless
  }
}

/** −100..100, applied to every sounding preview. */
export function setPreviewPan(value: number): void {
  const pan = Math.min(1, Math.max(-1, value / 100));
  for (const node of panNodes) node.pan.value = pan;
}

/** 0–100, applied to every sounding preview. */
export function setPreviewVolume(value: number): void {
  const level = Math.min(1, Math.max(0, value / 100));
  for (const node of gainNodes) node.gain.value = level;
}

/** Semitones relative to each preview's own base rate (0 restores it). */
export function setPreviewTranspose(semitones: number): void {
  const factor = 2 ** (semitones / 12);
  for (const [source, base] of baseRates) source.playbackRate.value = base * factor;
}

export function stopAllPlayback(): void {
  for (const source of baseRates.keys()) ignoreFault(() => source.stop());
  for (const node of gainNodes) ignoreFault(() => node.disconnect());
  for (const node of panNodes) ignoreFault(() => node.disconnect());
  baseRates.clear();
  gainNodes.clear();
  panNodes.clear();
}

/** Number of sounding sources (for tests and diagnostics). */
export function soundingPreviewCount(): number {
  return baseRates.size;
}
