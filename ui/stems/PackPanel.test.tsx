import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openDialog } from '../host';
import {
  PackDownloadProgress,
  SplitterPackList,
  SplitterPackPanel,
  packFileExtensions,
  useDownloadStep,
  useImportPack,
} from './PackPanel';
import type { StemsCatalogueModel, StemsModelEntry } from './types';

afterEach(() => cleanup());

vi.mock('../host', async (original) => ({
  ...(await original<typeof import('../host')>()),
  openDialog: vi.fn(async () => '/packs/htdemucs_fp16weights.onnx'),
}));

const catalogue = (id: string, label: string, originUrl: string | null): StemsCatalogueModel => ({
  id,
  label,
  description: `${label} description`,
  fileName: `${id}.bin`,
  stems: ['drums', 'bass', 'other', 'vocals'],
  sizeBytes: 165_612_636,
  sha256: 'ab',
  originUrl,
  originLabel: 'origin',
  acceptanceVersion: 1,
  licence: { name: `${label} licence`, version: 'v1', text: 'line one\nline two' },
});
const entry = (
  c: StemsCatalogueModel,
  state: StemsModelEntry['state'],
  matches = state === 'present',
): StemsModelEntry => ({
  name: c.id,
  state,
  size_bytes: c.sizeBytes,
  matches_catalogue: matches,
  catalogue: c,
});

const wrap = (ui: React.ReactNode) => render(<MantineProvider>{ui}</MantineProvider>);
const isDisabled = (el: HTMLElement) =>
  el.hasAttribute('disabled') || el.getAttribute('data-disabled') === 'true';

function panel(models: StemsModelEntry[], handlers = { onDownload: vi.fn(), onImport: vi.fn() }) {
  wrap(
    <SplitterPackPanel
      models={models}
      importing={false}
      downloading={null}
      onDownload={handlers.onDownload}
      onCancelDownload={() => undefined}
      onImport={handlers.onImport}
    />,
  );
  return handlers;
}

describe('the splitter pack panel', () => {
  it('without a download source names the file to add and keeps the import working', () => {
    const { onImport } = panel([entry(catalogue('htdemucs-4s', 'Four', null), 'absent')]);
    expect(screen.queryByRole('button', { name: /^Download/ })).toBeNull();
    expect(screen.getByRole('note').textContent).toBe(
      'This build has no download source for splitter packs, so add the pack file instead: htdemucs-4s.bin (166MB).',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Add a Pack File' }));
    expect(onImport).toHaveBeenCalledOnce();
  });

  it('downloads only after the licence is accepted', () => {
    const four = catalogue('htdemucs-4s', 'Four', 'https://example.invalid/4');
    const { onDownload } = panel([entry(four, 'absent')]);
    const button = screen.getByRole('button', { name: 'Download Four' });
    expect(isDisabled(button)).toBe(true);
    fireEvent.click(screen.getByLabelText("I have read and accept this splitter pack's licence."));
    expect(isDisabled(button)).toBe(false);
    fireEvent.click(button);
    expect(onDownload).toHaveBeenCalledWith(four);
  });

  it.each([
    [entry(catalogue('a', 'A', 'u'), 'present', true), 'Installed', true],
    [entry(catalogue('a', 'A', 'u'), 'present', false), 'Replace With Download', false],
    [entry(catalogue('a', 'A', 'u'), 'corrupt'), 'Download A', false],
  ])('offers the download button of case %# as %j', (model, text, disabledAfterAccept) => {
    panel([model]);
    fireEvent.click(screen.getByLabelText("I have read and accept this splitter pack's licence."));
    const button = screen.getByRole('button', { name: text });
    expect(isDisabled(button)).toBe(disabledAfterAccept);
  });
});

describe('the source line', () => {
  it.each([
    [null, 'origin', false],
    ['https://example.invalid/4', 'origin', true],
    ['https://example.invalid/4', '  ', false],
  ])('with download source %j and label %j is shown: %j', (originUrl, originLabel, shown) => {
    panel([entry({ ...catalogue('a', 'A', originUrl), originLabel }, 'absent')]);
    expect(screen.queryByText(/^Source:/) !== null).toBe(shown);
  });
});

describe('picking a pack file', () => {
  const onnx = { ...catalogue('htdemucs-4s-onnx', 'Fast', null), fileName: 'pack.onnx' };
  const bin = { ...catalogue('htdemucs-4s', 'Four', null), fileName: 'pack.BIN' };

  it.each([
    [
      [onnx, bin],
      ['onnx', 'bin'],
    ],
    [[bin, bin], ['bin']],
    [[{ ...onnx, fileName: undefined }], ['onnx', 'bin']],
  ])('offers the extensions of the catalogue files (case %#)', (models, extensions) => {
    expect(packFileExtensions(models.map((m) => entry(m, 'absent')))).toEqual(extensions);
  });

  it('opens the dialog with the ONNX extension and imports the picked file', async () => {
    const importModel = vi.fn(async () => true);
    const models = [entry(onnx, 'absent'), entry(bin, 'absent')];
    function Harness() {
      const pick = useImportPack(importModel, models);
      return (
        <>
          <button onClick={pick.start}>Start</button>
          {pick.dialog}
        </>
      );
    }
    wrap(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Choose a Pack File' }));
    await vi.waitFor(() =>
      expect(importModel).toHaveBeenCalledWith('/packs/htdemucs_fp16weights.onnx'),
    );
    expect(openDialog).toHaveBeenCalledWith({
      title: 'Add a Pack File',
      filters: [{ name: 'Splitter Pack', extensions: ['onnx', 'bin'] }],
    });
  });
});

describe('the download step on a desktop', () => {
  it('never asks, even on mobile data', () => {
    Object.defineProperty(navigator, 'connection', {
      configurable: true,
      value: { type: 'cellular', saveData: true },
    });
    const download = vi.fn();
    const model = catalogue('a', 'A', 'https://example.invalid/a');
    function Harness() {
      const step = useDownloadStep(download);
      return (
        <>
          <button onClick={() => step.start(model)}>Go</button>
          {step.dialog}
        </>
      );
    }
    wrap(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Go' }));
    expect(download).toHaveBeenCalledWith(model);
    expect(screen.queryByText('Download the Splitter Pack?')).toBeNull();
    Reflect.deleteProperty(navigator, 'connection');
  });
});

describe('download progress', () => {
  it.each([
    [0, 0, 'Downloading 0MB of 0MB', '0'],
    [50_000_000, 100_000_000, 'Downloading 50MB of 100MB', '50'],
    [200, 100, 'Downloading 1MB of 1MB', '100'],
  ])('received %d of %d reads %j', (received, total, text, pct) => {
    wrap(<PackDownloadProgress received={received} total={total} onCancel={() => undefined} />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(
      screen
        .getByRole('progressbar', { name: 'Pack download progress' })
        .getAttribute('aria-valuenow'),
    ).toBe(pct);
  });
});

describe('the installed pack list', () => {
  const list = (models: StemsModelEntry[]) =>
    wrap(
      <SplitterPackList
        models={models}
        allModels={models}
        active={models[0].name}
        onSelect={() => undefined}
        onRemove={() => undefined}
        deleting={null}
        onAddAnother={() => undefined}
        importing={false}
      />,
    );

  it('shows choices only when more than one pack is installed', () => {
    list([entry(catalogue('a', 'A', null), 'present')]);
    expect(screen.queryByRole('radio')).toBeNull();
    cleanup();
    list([
      entry(catalogue('a', 'A', null), 'present'),
      entry(catalogue('b', 'B', null), 'present'),
    ]);
    expect(screen.getAllByRole('radio').map((r) => r.getAttribute('aria-label'))).toEqual([
      'Use A for separation',
      'Use B for separation',
    ]);
  });
});
