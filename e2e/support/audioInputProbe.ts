// The page side of the audio-input tests (browser and desktop): what every tool's reader made
// of one file, read by `e2e/browser/fixtures/audioInputProbe.ts` in the page.
import { readFileSync } from 'node:fs';
import type { Page } from 'puppeteer-core';

export type Outcome = Record<string, unknown> & { refused?: string };

export interface Read {
  module: Outcome;
  editor: Outcome;
  batch: Outcome;
  pack: Outcome;
  slot: Outcome | number[];
  preview: Outcome;
}

/** Every tool's reading of the file at `path`, handed to the page as `name`. */
export function readAllInPage(page: Page, path: string, name: string): Promise<Read> {
  return page.evaluate(
    (bytes, file) =>
      (
        globalThis as unknown as {
          audioInputProbe: { readAll(b: number[], n: string): Promise<Read> };
        }
      ).audioInputProbe.readAll(bytes, file),
    [...readFileSync(path)],
    name,
  );
}
