import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const uiDist = resolve(repoRoot, 'ui', 'dist');
export const desktopBinary =
  process.env.TAMBLEWICK_BIN ?? resolve(repoRoot, 'build', 'bin', 'tamblewick');
export const screenshotDir = resolve(repoRoot, 'e2e', 'out');
// Test files run two at a time from a fresh checkout: whichever shoots first needs the folder.
mkdirSync(screenshotDir, { recursive: true });
export const chromiumPath = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
