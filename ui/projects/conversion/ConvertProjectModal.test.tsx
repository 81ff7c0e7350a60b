import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import { decodeProject, extractTar, type LibrarySample } from '../../project-codec';
import {
  type LibraryProject,
  addProject,
  getProject,
  listProjects,
  closeLibraryDatabaseForTests,
} from '../../library';
import { emulatedProjectDevice } from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { deviceProjectMembers } from '../../project-codec/testing/projectFixtures';
import { pcm, sampleFor } from '../../library/testing/pushFixtures';
import { ConvertProjectModal, type ConversionDevice } from './ConvertProjectModal';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});
afterEach(() => cleanup());

/** The text input of a labelled select (its option list carries the same label). */
function selectInput(label: string): HTMLInputElement {
  return screen.getAllByLabelText(label).find((el) => el.tagName === 'INPUT') as HTMLInputElement;
}

const ep40Archive = () => emulatorTar(deviceProjectMembers('EP-40').map((m) => ({ ...m })));

async function libraryRecord(fields: Partial<LibraryProject> = {}): Promise<LibraryProject> {
  return addProject({
    name: 'Song',
    bpm: 128.5,
    groups: [],
    tags: ['EP-40', 'dub'],
    sourceDeviceModel: 'EP-40',
    tarData: ep40Archive(),
    ...fields,
  });
}

function show(record: LibraryProject, device: ConversionDevice | null = null) {
  const onClose = vi.fn();
  const onConverted = vi.fn();
  render(
    <MantineProvider>
      <Notifications />
      <ConvertProjectModal
        opened
        onClose={onClose}
        record={record}
        onConverted={onConverted}
        device={device}
      />
    </MantineProvider>,
  );
  return { onClose, onConverted };
}

describe('the conversion dialog', () => {
  it('previews an EP-40 project for the K.O. II and saves it as a new library project', async () => {
    const samples: LibrarySample[] = [sampleFor(11), sampleFor(500)];
    const record = await libraryRecord({ samples });
    const { onClose, onConverted } = show(record);

    expect(
      await screen.findByText(
        '11 pads, 2 patterns and all scenes carry over. 1 bundled sample stay with the project.',
      ),
    ).toBeTruthy();
    expect(selectInput('Source Device').value).toBe('EP-40 Riddim');
    expect(selectInput('Source Device').disabled).toBe(true);
    expect(selectInput('Convert For').value).toBe('EP-133 K.O. II');
    expect(screen.getByText('1 synth pad cannot carry over: C1')).toBeTruthy();
    expect(
      screen.getByText(
        'The PHA effect has no equivalent on the K.O. II; the master effect was set to OFF',
      ),
    ).toBeTruthy();
    expect(
      screen.getByText('Effects settings rewritten in the 144-byte form (was 160)'),
    ).toBeTruthy();
    expect(
      screen.getByText(/10 referenced sounds are not bundled with this library project/),
    ).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Add to Library' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const saved: LibraryProject = onConverted.mock.calls[0][0];
    expect(saved).toMatchObject({
      name: 'Song (K.O. II)',
      tags: ['dub', 'converted'],
      sourceDeviceModel: 'EP-133',
      bpm: 128.5,
    });
    expect(saved.sourceSlot).toBeUndefined();
    const stored = await getProject(saved.id);
    expect(stored!.samples!.map((s) => s.soundId)).toEqual([11]);
    const members = new Map(extractTar(stored!.tarData).map((e) => [e.name, e.buffer.length]));
    expect(members.get('pads/a/p01')).toBe(27);
    expect(members.has('pads/c/p01')).toBe(false);
    expect(await screen.findByText('Saved "Song (K.O. II)" to the library')).toBeTruthy();
    expect((await decodeProject(stored!.tarData, 'x')).fxSettings!.effectType).toBe(0);
  });

  it('asks for the source device when the record does not name one', async () => {
    const record = await libraryRecord({ sourceDeviceModel: undefined, tags: [] });
    show(record);
    expect(
      await screen.findByText(
        'This project does not record which device it came from. Pick the source device to see the conversion preview.',
      ),
    ).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Add to Library' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(selectInput('Source Device').disabled).toBe(false);
  });

  it('says the project cannot be read when its archive is broken', async () => {
    const record = await libraryRecord({
      tarData: emulatorTar([{ name: 'live', data: new Uint8Array(3) }]),
    });
    show(record);
    expect(
      await screen.findByText('Could not read this project. It may be corrupt or still syncing.'),
    ).toBeTruthy();
  });

  it('names the project and says it is damaged when its archive is cut short', async () => {
    const whole = ep40Archive();
    const record = await libraryRecord({ tarData: whole.subarray(0, whole.length - 1024) });
    show(record);
    expect(
      await screen.findByText(
        /^The project archive of Song is damaged and cut short: .* It cannot be converted; import it again from a good copy\.$/,
      ),
    ).toBeTruthy();
  });

  it('fetches unbundled sounds from the connected source device and says which failed', async () => {
    const emulated = await emulatedProjectDevice({
      model: 'EP-40',
      sounds: [
        { slot: 12, pcm: pcm(12), metadata: { name: 'twelve' } },
        { slot: 13, pcm: pcm(13) },
      ],
    });
    const device = {
      ...emulated.connection,
      state: {
        isConnected: true,
        isMockMode: false,
        currentDevice: { serial: emulated.emulator.serial, product: 'EP-40' },
      },
    } as unknown as ConversionDevice;
    const record = await libraryRecord();
    const { onConverted } = show(record, device);
    const choice = await screen.findByLabelText(
      'Fetch the 11 unbundled sounds from the connected Riddim so they travel with the converted project',
    );
    expect((choice as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Add to Library' }));
    await waitFor(() => expect(onConverted).toHaveBeenCalled());
    expect(
      await screen.findByText(
        'Saved "Song (K.O. II)" to the library with 2 sounds fetched from the device',
      ),
    ).toBeTruthy();
    expect(
      screen.getByText(
        '9 of 11 sounds failed to download from the device. Those pads will be silent unless the sounds already exist in the same slots on the target.',
      ),
    ).toBeTruthy();
    const saved = (await listProjects(undefined, false)).find(
      (r) => r.name === 'Song (K.O. II)',
    ) as LibraryProject;
    expect(saved.samples!.map((s) => [s.soundId, s.name])).toEqual([
      [12, 'twelve'],
      [13, undefined],
    ]);
  });

  it('keeps the dialog open with a red notice when saving fails', async () => {
    const record = await libraryRecord();
    const { onClose, onConverted } = show(record);
    await screen.findByText(/all scenes carry over/);
    await closeLibraryDatabaseForTests();
    vi.stubGlobal('indexedDB', undefined);
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      fireEvent.click(screen.getByRole('button', { name: 'Add to Library' }));
      expect(
        await screen.findByText('Could not save the converted project. Please try again.'),
      ).toBeTruthy();
      expect(screen.getByText('Conversion Failed')).toBeTruthy();
    } finally {
      vi.unstubAllGlobals();
      quiet.mockRestore();
    }
    expect(onClose).not.toHaveBeenCalled();
    expect(onConverted).not.toHaveBeenCalled();
    expect(
      (screen.getByRole('button', { name: 'Add to Library' }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });
});
