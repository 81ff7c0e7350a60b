import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveBuiltUi, type StaticServer } from './staticServer';

// A bare page on loopback that loads bundled probe scripts, for tests that run UI modules
// in the browser without the app around them (an http origin, so workers may start).
export async function serveProbePage(scripts: Record<string, string>): Promise<StaticServer> {
  const root = mkdtempSync(join(tmpdir(), 'tw-e2e-probe-'));
  const tags = Object.keys(scripts)
    .filter((name) => !name.endsWith('.worker.js'))
    .map((name) => `<script src="/${name}"></script>`)
    .join('');
  for (const [name, source] of Object.entries(scripts)) writeFileSync(join(root, name), source);
  writeFileSync(
    join(root, 'index.html'),
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Probe</title></head><body><div id="root"></div>${tags}</body></html>`,
  );
  const server = await serveBuiltUi(root);
  return {
    url: server.url,
    async close() {
      await server.close();
      rmSync(root, { recursive: true, force: true });
    },
  };
}
