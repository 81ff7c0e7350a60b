// A model with fewer slots needs only its row: the connected EP-133's row is replaced by a
// stand-in whose slots end at 599 (its banks with them), and the page's grid (tabs, a search
// across all slots), its placements (a drop, a handed-over batch, a batch move, a write-back
// into free slots) and their texts follow it.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { buildPcmWav } from '../../audio';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { ContextualHelpProvider, useHoveredHelp } from '../../core/widgets/ContextualHelp';
import {
  DeviceConnectionController,
  DeviceConnectionProvider,
  type DeviceModelSpec,
} from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { installDeviceEmulator, writesOf } from '../../testing/device-emulator';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';
import {
  PendingUploadProvider,
  usePendingUpload,
  type PendingBatchUpload,
} from '../pending/PendingUploadProvider';
import { FileManagerPage } from './FileManagerPage';

/** The stand-in's last slot. */
const { LAST } = vi.hoisted(() => ({ LAST: 599 }));

vi.mock('../../device', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../device')>();
  const row = real.getModelSpec('EP-133');
  const standIn: DeviceModelSpec = {
    ...row,
    sampleSlots: { first: 1, last: LAST },
    slotBanks: row.slotBanks.filter((bank) => bank.end <= LAST),
  };
  return {
    ...real,
    resolveModelSpec: (text: string | null | undefined) => {
      const resolved = real.resolveModelSpec(text);
      return resolved?.model === 'EP-133' ? standIn : resolved;
    },
  };
});

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

/** The guide panel's text: what the hovered control's help says. */
function HoveredHelp() {
  const help = useHoveredHelp();
  return <output aria-label="guide">{help?.description ?? ''}</output>;
}

let handOver: (batch: PendingBatchUpload) => void = () => undefined;
/** What the batch processor does: hands a batch over to the file manager. */
function BatchProcessor() {
  const { setPendingBatchUpload } = usePendingUpload();
  useEffect(() => {
    handOver = setPendingBatchUpload;
  });
  return null;
}

const tone = buildPcmWav(new Uint8Array(600).fill(5), 46875, 1, 16, false);
const sample = (name: string) => ({
  wavData: tone,
  sampleName: name,
  channels: 1,
  sampleRate: 46875,
  format: 's16',
  bitDepth: 16,
});
/** What a browser's DataTransfer keeps of one drag of rows. */
function dragTransfer() {
  const data = new Map<string, string>();
  return {
    types: [] as string[],
    setData(type: string, value: string) {
      data.set(type, value);
      if (!this.types.includes(type)) this.types.push(type);
    },
    getData: (type: string) => data.get(type) ?? '',
    setDragImage() {},
    effectAllowed: 'all',
    dropEffect: 'none',
  };
}
const row = (slot: number) => document.querySelector(`[data-slot="${slot}"]`);
const shownSlots = () =>
  [...document.querySelectorAll('[data-slot]')].map((r) => Number(r.getAttribute('data-slot')));

async function renderPage() {
  const { emulator } = installDeviceEmulator(window as never, {
    model: 'EP-133',
    serial: `STAND-IN-${Math.random()}`,
    sounds: [
      { slot: 5, metadata: { name: 'kick' } },
      { slot: 597, metadata: { name: 'tail one' } },
      { slot: 598, metadata: { name: 'tail two' } },
      // a sound the device holds past the stand-in's slots
      { slot: 650, metadata: { name: 'far' } },
    ],
  });
  const controller = new DeviceConnectionController();
  render(
    <MantineProvider env="test">
      <Notifications />
      <ContextualHelpProvider>
        <DeviceConnectionProvider controller={controller}>
          <PendingUploadProvider>
            <MemoryRouter>
              <BatchProcessor />
              <FileManagerPage />
              <HoveredHelp />
            </MemoryRouter>
          </PendingUploadProvider>
        </DeviceConnectionProvider>
      </ContextualHelpProvider>
    </MantineProvider>,
  );
  // the list is shown (in whichever tab the page kept from its last visit)
  await waitFor(() => expect(document.querySelector('[data-occupied]')).not.toBeNull(), {
    timeout: 20_000,
  });
  return { emulator, controller };
}

describe('the file manager of a model with fewer slots', () => {
  it('shows its banks and searches its slots only, and its slot help names them', async () => {
    const { controller } = await renderPage();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      'KICK',
      'SNARE',
      'CYMB',
      'PERC',
      'BASS',
      'MELOD',
    ]);
    fireEvent.change(screen.getByPlaceholderText('Search samples...'), { target: { value: '5' } });
    await waitFor(() => expect(shownSlots()).toEqual([5, 597, 598]));
    fireEvent.pointerEnter(screen.getByRole('button', { name: /^Slot/ }));
    expect(screen.getByRole('status', { name: 'guide' }).textContent).toContain(`(1-${LAST})`);
    controller.dispose();
  }, 60_000);

  it('refuses a drop past its last slot and places a handed-over batch only up to it', async () => {
    const { emulator, controller } = await renderPage();
    fireEvent.click(screen.getByRole('tab', { name: 'MELOD' }));
    await waitFor(() => expect(row(LAST)).not.toBeNull());
    const writes = writesOf(emulator.requests).length;
    const files = ['a.wav', 'b.wav', 'c.wav'].map((name) => new File([tone as BlobPart], name));
    fireEvent.drop(row(LAST - 1)!, {
      dataTransfer: { files, items: [], types: ['Files'], getData: () => '' },
    });
    await screen.findByText(
      `Cannot upload 3 files starting at slot ${LAST - 1}. Would exceed slot ${LAST}.`,
    );
    expect(writesOf(emulator.requests).length).toBe(writes);

    act(() => handOver({ samples: ['one', 'two', 'three'].map(sample), presetName: 'Stand-in' }));
    fireEvent.click(row(LAST - 1)!);
    const ask = await screen.findByRole('dialog', { name: 'Upload 3 Samples' });
    expect(ask.textContent).toContain(`Upload 3 samples to slots ${LAST - 1}–${LAST}.`);
    expect(ask.textContent).toContain(
      `1 sample does not fit before slot ${LAST} and will not be uploaded.`,
    );
    fireEvent.click(within(ask).getByRole('button', { name: 'Overwrite & Upload' }));
    await screen.findByText(
      new RegExp(`did not fit before slot ${LAST} and was not uploaded`),
      undefined,
      {
        timeout: 20_000,
      },
    );
    expect(emulator.fs.sound(LAST)?.metadata.name).toBe('two');
    expect(emulator.fs.sound(LAST + 1)).toBeFalsy();
    controller.dispose();
  }, 60_000);

  it('refuses a batch move that would run past its last slot', async () => {
    const { emulator, controller } = await renderPage();
    fireEvent.click(screen.getByRole('tab', { name: 'MELOD' }));
    await waitFor(() => expect(row(598)?.getAttribute('data-occupied')).toBe('true'));
    fireEvent.click(row(597)!);
    fireEvent.click(row(598)!, { ctrlKey: true });
    const writes = writesOf(emulator.requests).length;
    const transfer = dragTransfer();
    fireEvent.dragStart(row(598)!, { dataTransfer: transfer });
    fireEvent.dragOver(row(LAST)!, { dataTransfer: transfer });
    fireEvent.drop(row(LAST)!, { dataTransfer: transfer });
    await screen.findByText(`Target range (${LAST}-${LAST + 1}) exceeds slot ${LAST}.`);
    expect(writesOf(emulator.requests).length).toBe(writes);
    controller.dispose();
  }, 60_000);

  it('writes a batch back into free slots only up to its last slot', async () => {
    const serial = `STAND-IN-FULL-${Math.random()}`;
    // every slot but the last one full
    const sounds = Array.from({ length: LAST - 1 }, (_, i) => ({
      slot: i + 1,
      pcm: new Uint8Array([i & 0xff, 1]),
      metadata: { name: `s${i + 1}` },
    }));
    const session = await connectedSession({ model: 'EP-133', serial, sounds });
    const { fm, work, notices } = pageWorkOver(opsOf(session));
    await fm.connected(serial, 'EP-133');
    await until(() => fm.getState().files.length === LAST - 1, 'the listing');
    const samples = ['one', 'two'].map((name) => ({ ...sample(name), originDeviceSerial: serial }));
    await work.writeBack({ presetName: 'Batch', writeBack: { placement: 'free_slots' }, samples });
    expect(session.emulator.fs.sound(LAST)?.metadata.name).toBe('one');
    expect(session.emulator.fs.sound(LAST + 1)).toBeFalsy();
    expect(notices.map((n) => n.message).join(' ')).toMatch(/1 of 2/);
  }, 60_000);
});
