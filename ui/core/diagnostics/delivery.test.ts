import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appAnalytics, setAnalyticsAdapter, type AnalyticsAdapter } from './analytics';
import {
  CHECKLIST_KEYS,
  markFirstDeviceConnected,
  markMultisampleDeviceSeen,
} from '../help/checklistMarks';
import { deliverFile, mimeTypeFor, SaveFailedError, shareFile } from '../files/shareFile';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';

describe('shareFile', () => {
  it.each([
    ['Backup.PAK', 'application/octet-stream'],
    ['song.MID', 'audio/midi'],
    ['a.midi', 'audio/midi'],
    ['kit.wav', 'audio/wav'],
    ['stems.zip', 'application/zip'],
    ['README', 'application/octet-stream'],
    ['x.ppak', 'application/octet-stream'],
  ])('%s is sent as %s', (name, mime) => {
    expect(mimeTypeFor(name)).toBe(mime);
  });

  describe('in the browser', () => {
    it.each([
      ['a Blob', () => new Blob([new Uint8Array([1, 2, 3])])],
      ['bytes', () => new Uint8Array([1, 2, 3])],
    ])(
      'hands %s to the download with the type of its name, reading nothing back',
      async (_, make) => {
        const handed: Blob[] = [];
        const create = vi.fn((blob: Blob) => (handed.push(blob), 'blob:zip'));
        Object.assign(URL, { createObjectURL: create, revokeObjectURL: () => undefined });
        const read = vi.spyOn(Blob.prototype, 'arrayBuffer');
        const click = vi
          .spyOn(HTMLAnchorElement.prototype, 'click')
          .mockImplementation(() => undefined);
        expect(await shareFile(make(), 'pack.zip', [])).toBe('downloaded');
        expect(read).not.toHaveBeenCalled();
        read.mockRestore();
        expect(click).toHaveBeenCalledTimes(1);
        click.mockRestore();
        expect(handed[0].type).toBe('application/zip');
        expect(Array.from(new Uint8Array(await handed[0].arrayBuffer()))).toEqual([1, 2, 3]);
      },
    );
  });

  describe('inside the desktop host', () => {
    let desk: FakeDesktop;
    beforeEach(() => {
      desk = installFakeDesktop();
    });
    afterEach(() => desk.uninstall());
    const filters = [{ name: 'Zip Archive', extensions: ['zip'] }];

    it('saves where the user picks and answers "saved"', async () => {
      desk.host.handle('plugin:dialog|save', (a) => {
        expect(a).toEqual({ defaultPath: 'pack.zip', filters });
        return '/home/u/Downloads/pack.zip';
      });
      expect(await shareFile(new Blob([new Uint8Array([1, 2, 3])]), 'pack.zip', filters)).toBe(
        'saved',
      );
      expect(desk.files.get('/home/u/Downloads/pack.zip')).toEqual(new Uint8Array([1, 2, 3]));
    });

    it('answers "cancelled" and writes nothing when the dialog is dismissed', async () => {
      desk.host.handle('plugin:dialog|save', () => null);
      expect(await shareFile(new Uint8Array([1]), 'pack.zip', filters)).toBe('cancelled');
      expect(desk.files.size).toBe(0);
    });

    it('answers the path the user picked, and "saved" only once the bytes are there', async () => {
      desk.host.handle('plugin:dialog|save', (a) => {
        expect(a).toEqual({ title: 'Save Sample', defaultPath: 'kick.wav', filters });
        return '/home/u/Music/kick one.wav';
      });
      expect(
        await deliverFile(new Uint8Array([7]), 'kick.wav', filters, { title: 'Save Sample' }),
      ).toEqual({ outcome: 'saved', path: '/home/u/Music/kick one.wav' });
      expect(desk.files.get('/home/u/Music/kick one.wav')).toEqual(new Uint8Array([7]));
    });

    // The desktop host keeps no page downloads: a save that fails there is told, never
    // answered as a download nobody keeps.
    it.each([
      [
        'a folder stands at the chosen path',
        () => {
          desk.host.handle('plugin:dialog|save', () => '/home/u/pack.zip');
          desk.dirs.add('/home/u/pack.zip');
        },
        'pack.zip was not saved: failed to write file at path: /home/u/pack.zip with error: Is a directory. Nothing was changed at /home/u/pack.zip. Check that the folder is writable and has free space, then export again.',
      ],
      [
        'the host refuses the write',
        () => {
          desk.host.handle('plugin:dialog|save', () => '/elsewhere/pack.zip');
          desk.host.handle('plugin:fs|write_file', () => {
            throw 'forbidden path: /elsewhere/pack.zip';
          });
        },
        'pack.zip was not saved: forbidden path: /elsewhere/pack.zip. Nothing was changed at /elsewhere/pack.zip. Check that the folder is writable and has free space, then export again.',
      ],
      [
        'the save dialog cannot open',
        () =>
          desk.host.handle('plugin:dialog|save', () => {
            throw 'no portal';
          }),
        'pack.zip was not saved: the save dialog could not be opened (no portal), so nothing was written. Export again; if the dialog still does not open, restart Tamblewick.',
      ],
    ])('fails naming what failed when %s, and starts no download', async (_, arrange, text) => {
      arrange();
      const click = vi
        .spyOn(HTMLAnchorElement.prototype, 'click')
        .mockImplementation(() => undefined);
      const saving = shareFile(new Uint8Array([1]), 'pack.zip', filters);
      await expect(saving).rejects.toThrow(SaveFailedError);
      await expect(saving).rejects.toThrow(text);
      expect(click).not.toHaveBeenCalled();
      click.mockRestore();
      expect([...desk.files.keys()]).toEqual([]);
    });
  });
});

describe('analytics facade', () => {
  afterEach(() => setAnalyticsAdapter(null));

  function adapter(consent: boolean): AnalyticsAdapter & { sent: unknown[] } {
    const sent: unknown[] = [];
    return {
      sent,
      initialize: async () => undefined,
      isInitialized: () => true,
      hasConsent: () => consent,
      capture: (e, p) => void sent.push([e, p]),
      captureException: (e, p) => void sent.push(['exception', e, p]),
    };
  }

  it('sends nothing without a client or without consent, and never throws', async () => {
    await expect(appAnalytics.trackPageViewed('settings')).resolves.toBeUndefined();
    expect(appAnalytics.canCapture()).toBe(false);
    const a = adapter(false);
    setAnalyticsAdapter(a);
    await appAnalytics.trackDeviceConnected('EP-133');
    expect(a.sent).toEqual([]);
    setAnalyticsAdapter({ ...adapter(true), capture: () => Promise.reject(new Error('offline')) });
    await expect(appAnalytics.trackFileRenamed()).resolves.toBeUndefined();
  });

  it('sends the catalogue names and properties with consent', async () => {
    const a = adapter(true);
    setAnalyticsAdapter(a);
    await appAnalytics.trackDeviceConnected('EP-133 K.O. II');
    await appAnalytics.trackAutoSamplerCompleted(8);
    await appAnalytics.trackMetadataFetchFailed(-1, 'timeout');
    await appAnalytics.trackCacheCleared();
    await appAnalytics.trackLaunchRecovery(2, 'ok', 1);
    await appAnalytics.trackError('upload_failed', 'file_manager', { message: 'm' });
    expect(a.sent).toEqual([
      ['device_connected', { device_type: 'EP-133 K.O. II' }],
      ['auto_sampler_completed', { samples_recorded: 8 }],
      ['metadata_fetch_failed', { slot: -1, error: 'timeout' }],
      ['cache_cleared', { scope: 'all' }],
      ['launch_recovery', { heal_rung: 2, outcome: 'ok', phase_schema_version: 1 }],
      [
        'exception',
        'upload_failed',
        expect.objectContaining({ module: 'file_manager', message: 'm' }),
      ],
    ]);
  });
});

describe('getting-started marks', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => setAnalyticsAdapter(null));

  it('marks the first device once and reports it once', async () => {
    const capture = vi.fn();
    setAnalyticsAdapter({
      initialize: async () => undefined,
      isInitialized: () => true,
      hasConsent: () => true,
      capture,
      captureException: vi.fn(),
    });
    expect(markFirstDeviceConnected('EP-133')).toBe(true);
    expect(markFirstDeviceConnected('EP-133')).toBe(false);
    await vi.waitFor(() => expect(capture).toHaveBeenCalledTimes(1));
    expect(capture).toHaveBeenCalledWith('first_device_connected', { device_type: 'EP-133' });
    expect(localStorage.getItem(CHECKLIST_KEYS.firstDevice)).toBe('true');
  });

  it('marks a device that takes multisamples as seen', () => {
    expect(localStorage.getItem(CHECKLIST_KEYS.ep40Seen)).toBeNull();
    markMultisampleDeviceSeen();
    expect(localStorage.getItem(CHECKLIST_KEYS.ep40Seen)).toBe('true');
  });
});
