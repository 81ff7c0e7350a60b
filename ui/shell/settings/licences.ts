// The open-source licence list shipped with the UI, and its filter.
export interface LicencePackage {
  kind: string;
  name: string;
  version: string;
  license: string;
  repository: string;
  textRef: number;
}

export interface LicenceList {
  counts: Record<string, number> & { total: number };
  packages: LicencePackage[];
  texts: string[];
}

// The package kinds the generator writes; "lineage" is the project's own ancestry.
export const LICENCE_KINDS = {
  npm: { filter: 'App', badge: 'App · npm' },
  native: { filter: 'Engine', badge: 'Engine · native' },
  lineage: { filter: 'Project', badge: 'Project' },
} as const;

export const kindBadge = (kind: string) =>
  LICENCE_KINDS[kind as keyof typeof LICENCE_KINDS]?.badge ?? kind;

export const packageKey = (p: LicencePackage) => `${p.kind}:${p.name}@${p.version}`;

export function filterLicences(list: LicenceList, kind: string, search: string): LicencePackage[] {
  const q = search.trim().toLowerCase();
  return list.packages.filter((p) => {
    if (kind !== 'all' && p.kind !== kind) return false;
    if (!q) return true;
    const text = p.textRef >= 0 ? (list.texts[p.textRef] ?? '') : '';
    return p.name.toLowerCase().includes(q) || text.toLowerCase().includes(q);
  });
}

let cached: LicenceList | null = null;
let loading: Promise<LicenceList> | null = null;

// Loaded once per run; a failed load is tried again next time.
export function loadLicenceList(): Promise<LicenceList> {
  if (cached) return Promise.resolve(cached);
  loading ??= fetch('./third-party-licenses.json')
    .then((r) => {
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      return r.json() as Promise<LicenceList>;
    })
    .then((list) => (cached = list))
    .finally(() => {
      loading = null;
    });
  return loading;
}
