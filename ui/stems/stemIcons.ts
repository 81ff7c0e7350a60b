// The picture beside each stem's name.
export const STEM_ICONS: Record<string, string> = {
  drums: '🥁',
  bass: '🔊',
  vocals: '🎤',
  other: '📚',
  guitar: '🎸',
  piano: '🎹',
};
