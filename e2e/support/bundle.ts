import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { repoRoot } from './paths';

// Bundles a TypeScript entry into one script that a test injects into a page; `extraArgs`
// go to esbuild as they are (defines for React's production build, log level).
export function bundleForPage(entry: string, extraArgs: string[] = []): string {
  const esbuild = resolve(repoRoot, 'ui', 'node_modules', '.bin', 'esbuild');
  return execFileSync(
    esbuild,
    [resolve(repoRoot, entry), '--bundle', '--format=iife', '--target=chrome102', ...extraArgs],
    {
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
    },
  );
}

// esbuild arguments for a page script that bundles React and UI modules: the production build,
// quiet, with the UI's asset imports stubbed.
export const REACT_PROD = [
  '--define:process.env.NODE_ENV="production"',
  '--define:import.meta.env={"MODE":"production","DEV":false,"PROD":true}',
  '--log-level=error',
  '--loader:.svg=dataurl',
  '--loader:.css=empty',
];
