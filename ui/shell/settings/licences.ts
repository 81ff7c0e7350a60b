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

// The list is bundled as a lazily loaded module rather than fetched: the desktop web view
// cannot fetch from the program's own app scheme, but it loads script chunks from it.
// The build writes the file (scripts/generate-licences.mjs); without it the glob is empty.
const bundled = import.meta.glob<LicenceList>('/generated/third-party-licenses.json', {
  import: 'default',
});

let cached: LicenceList | null = null;
let loading: Promise<LicenceList> | null = null;

// Loaded once per run; a failed load is tried again next time.
export function loadLicenceList(
  sources: Record<string, () => Promise<LicenceList>> = bundled,
): Promise<LicenceList> {
  if (cached) return Promise.resolve(cached);
  const load = Object.values(sources)[0];
  if (!load) return Promise.reject(new Error('The licence list is not part of this build'));
  loading ??= load()
    .then((list) => (cached = list))
    .finally(() => {
      loading = null;
    });
  return loading;
}
