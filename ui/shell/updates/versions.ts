// Version numbers of the form major.minor.patch.
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) =>
    [0, 1, 2].map((i) => {
      const n = parseInt(v.split('.')[i] ?? '', 10);
      return Number.isNaN(n) ? 0 : n;
    });
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i++) if (pa[i] !== pb[i]) return pa[i] - pb[i];
  return 0;
}

export const STRICT_VERSION = /^\d{1,6}\.\d{1,6}\.\d{1,6}$/;

export const isStrictVersion = (v: unknown): v is string =>
  typeof v === 'string' && STRICT_VERSION.test(v);
