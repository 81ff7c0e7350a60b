// The device's family name for sentences such as "Upload to your Riddim": matched in the
// product text, since a product string may carry the model number, the name, or both.
const FAMILIES: [RegExp, string][] = [
  [/ep-40|riddim/, 'Riddim'],
  [/ep-1320|medieval/, 'Medieval'],
  [/ep-133|k\.o/, 'K.O. II'],
];

export function deviceFamilyName(product?: string | null): string {
  const text = (product ?? '').toLowerCase();
  return FAMILIES.find(([pattern]) => pattern.test(text))?.[1] ?? 'EP Device';
}

// The colour of a model's badge, the same on every screen that names a model.
const BADGE_COLORS: Record<string, string> = {
  'EP-133': 'gray',
  'EP-40': 'orange',
  'EP-1320': 'violet',
};

export function modelBadgeColor(model?: string | null): string {
  return BADGE_COLORS[model ?? ''] ?? 'gray';
}
