// Custom tab names per device: the rename rule applied to the stored map.

export const TAB_NAME_MAX = 12;

export type TabNamesBySerial = Record<string, Record<string, string>>;

/** Reads the stored preference defensively: only text names under text keys survive. */
export function readTabNames(stored: Record<string, unknown> | null | undefined): TabNamesBySerial {
  const out: TabNamesBySerial = {};
  for (const [serial, names] of Object.entries(stored ?? {})) {
    if (!names || typeof names !== 'object') continue;
    const kept: Record<string, string> = {};
    for (const [category, name] of Object.entries(names as Record<string, unknown>))
      if (typeof name === 'string' && name !== '') kept[category] = name.slice(0, TAB_NAME_MAX);
    if (Object.keys(kept).length > 0) out[serial] = kept;
  }
  return out;
}

/**
 * The map after naming `category` of `serial` `text`: trimmed and cut to the limit; an
 * empty name or the category's own name removes the custom name, and a serial left without
 * names leaves the map.
 */
export function renameTab(
  all: TabNamesBySerial,
  serial: string,
  category: string,
  text: string,
): TabNamesBySerial {
  const name = text.trim().slice(0, TAB_NAME_MAX);
  const names = { ...(all[serial] ?? {}) };
  if (name === '' || name === category) delete names[category];
  else names[category] = name;
  const next = { ...all };
  if (Object.keys(names).length === 0) delete next[serial];
  else next[serial] = names;
  return next;
}
