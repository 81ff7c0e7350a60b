// Small text settings kept in browser cookies.
import { useCallback, useState } from 'react';

const KEEP_DAYS = 365_000;

export function readCookie(name: string): string | null {
  if (typeof document === 'undefined') return null;
  for (const part of document.cookie.split(';')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    if (part.slice(0, eq).trim() === name) return decodeURIComponent(part.slice(eq + 1).trim());
  }
  return null;
}

export function writeCookie(name: string, value: string): void {
  const expires = new Date(Date.now() + KEEP_DAYS * 86_400_000).toUTCString();
  document.cookie = `${name}=${encodeURIComponent(value)}; expires=${expires}; path=/; SameSite=Lax`;
}

export function useCookieState(
  name: string,
  defaultValue: string,
): [string, (value: string) => void] {
  const [value, setValue] = useState(() => readCookie(name) || defaultValue);
  const update = useCallback(
    (next: string) => {
      setValue(next);
      writeCookie(name, next);
    },
    [name],
  );
  return [value, update];
}
