// Address helpers for the app's link table: paths on the product origin and query values.

export function resolveProductUrl(origin: string, path = '/'): string {
  const bare = origin.replace(/\/+$/, '');
  if (!path || path === '/') return bare;
  const resolved = new URL(path.replace(/^\/+/, ''), bare + '/');
  if (resolved.origin !== new URL(bare).origin)
    throw new Error('Product paths must resolve on the supplied origin.');
  return resolved.toString();
}

export function withQuery(
  url: string,
  parameters: Record<string, string | number | boolean | null | undefined>,
): string {
  const out = new URL(url);
  for (const [key, value] of Object.entries(parameters)) {
    if (value !== null && value !== undefined) out.searchParams.set(key, String(value));
  }
  return out.toString();
}
