// The stem splitter's screen alone in a page, over a stand-in host that serves one source file
// from memory and holds a split open until it is cancelled, as the desktop program does.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';
import { ContextualHelpProvider } from '../../ui/core';
import { createFakeHost, setFallbackHost } from '../../ui/host';
import { MultisampleProvider } from '../../ui/sample-editor';
import { createStemsStore, StemSplitterView, StemsStoreContext } from '../../ui/stems';

const SOURCE = '/music/song.wav';
// Every field the service's catalogue entry carries: the screen reads them all (the pack panel
// the licence, the source panel the stems), so a partial entry would fail in render.
const model = {
  id: 'bench-4s',
  label: '4-Stem Splitter Pack',
  description: 'bench',
  stems: ['drums', 'bass', 'other', 'vocals'],
  sizeBytes: 1000,
  sha256: 'ab',
  originUrl: null,
  originLabel: 'bench',
  acceptanceVersion: 1,
  licence: { name: 'Bench licence', version: '1', text: 'For measuring.' },
};

declare global {
  interface Window {
    __benchWav(seconds: number, seed: number): Uint8Array;
    benchSplitter(seconds: number): void;
  }
}

window.benchSplitter = (seconds: number) => {
  const bytes = window.__benchWav(seconds, 0);
  // The desktop program answers a read with an address the page fetches the bytes from: here
  // the file's bytes held by the browser, made once, untimed.
  const answer = { url: URL.createObjectURL(new Blob([bytes as BlobPart])), size: bytes.length };
  const host = createFakeHost();
  let pendingSplit: ((error: string) => void) | null = null;
  host.handle('stems_model_status', () => ({
    sidecar_available: true,
    models: [
      {
        name: model.id,
        state: 'present',
        size_bytes: 1000,
        matches_catalogue: true,
        catalogue: model,
      },
    ],
  }));
  host.handle('plugin:dialog|open', () => SOURCE);
  host.handle('stems_prepare_source', () => ({
    path: SOURCE,
    name: 'song.wav',
    durationSeconds: seconds,
    staged: false,
  }));
  host.handle('plugin:fs|stat', () => ({ size: bytes.length, isFile: true, isDirectory: false }));
  host.handle('plugin:fs|read_file', () => answer);
  host.handle('stems_separate', () => new Promise((_, reject) => (pendingSplit = reject)));
  host.handle('stems_cancel', () => {
    pendingSplit?.('cancelled');
    pendingSplit = null;
    return null;
  });
  setFallbackHost(host);
  const root = document.createElement('div');
  document.body.append(root);
  createRoot(root).render(
    h(
      MantineProvider,
      null,
      h(Notifications),
      h(
        ContextualHelpProvider,
        null,
        h(
          MultisampleProvider,
          null,
          // the store the app creates and its registration puts around the page
          h(StemsStoreContext.Provider, { value: createStemsStore() }, h(StemSplitterView)),
        ),
      ),
    ),
  );
};
