// Downloading a selection into a folder on the desktop against the emulated device: a sound that
// never arrives whole stops the run, and the page says what was saved before it and what not.
import 'fake-indexeddb/auto';
import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { connectedSession } from '../../device/testing/emulatorSession';
import { flipDownloads } from '../../testing/device-emulator';
import { FileManagerController } from '../loader/FileManagerController';
import { SLOT_CATEGORIES, buildSlotMap } from '../model/slotModel';
import { opsOf } from '../testing/emulatorOps';
import { useSlotPlaybackAndDownload } from './useSlotPlaybackAndDownload';
import { whenState } from '../../testing/signals/whenState';

const written = vi.hoisted(() => [] as Array<{ path: string; bytes: Uint8Array }>);
vi.mock('../../host', async (original) => {
  const host = await original<typeof import('../../host')>();
  return {
    ...host,
    isDesktopHost: () => true,
    openDialog: async () => '/music',
    resolveDirectory: async () => '/home',
    joinPaths: async (...parts: string[]) => parts.join('/'),
    hostFs: {
      ...host.hostFs,
      writeFile: async (path: string, bytes: Uint8Array) => void written.push({ path, bytes }),
    },
  };
});

describe('a folder download that meets a sound never arriving whole', () => {
  it('keeps the sounds saved before it, names it, and says the rest were not saved', async () => {
    const session = await connectedSession({
      serial: 'FOLDER-1',
      sounds: [
        { slot: 1, metadata: { name: 'kick' } },
        { slot: 2, metadata: { name: 'snare' } },
        { slot: 3, metadata: { name: 'hat' } },
      ],
    });
    session.emulator.addFault(flipDownloads(2, Infinity));
    const controller = new FileManagerController({
      ops: () => opsOf(session),
      isConnected: () => true,
      preview: { play: async () => 0, stop: () => undefined },
      retentionDays: async () => 30,
      projectUsage: false,
    });
    await controller.connected('FOLDER-1', 'EP-133');
    await whenState(controller.subscribe, () =>
      controller.getState().files.every((f) => f.metadata),
    );
    const { result } = renderHook(() =>
      useSlotPlaybackAndDownload({
        controller,
        readOnly: false,
        location: 'computer',
        autoPreview: false,
        browse: {
          table: SLOT_CATEGORIES,
          currentTab: 'KICK',
          rows: [1, 2, 3],
          slotMap: buildSlotMap(controller.getState().files),
          showOnlyUsed: false,
          selected: new Set([1, 2, 3]),
          changeTab: () => undefined,
          selectOnly: () => undefined,
          setLastClicked: () => undefined,
          scrollToTop: () => undefined,
          scrollNear: () => undefined,
        },
      }),
    );
    await result.current.handleBulkDownload([1, 2, 3]);
    expect(controller.getState().error).toBe(
      'Saved 1 of 3 sounds to the folder. Could not read the sound in slot 2 ("snare") whole: 3 reads did not match the checksum the device reports for it. It and the sounds after it were not saved. Check the cable and try again.',
    );
    expect(written.map((w) => w.path)).toEqual(['/music/kick.wav']);
    const kick = session.emulator.fs.sound(1)!.data!;
    expect(Array.from(written[0].bytes.subarray(-kick.length))).toEqual(Array.from(kick));
  });
});
