import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BROWSER_PREFERENCES_KEY,
  DEFAULT_PREFERENCES,
  getAutoSamplerDevicePreferences,
  hasSeenTour,
  loadPreferences,
  markTourDismissedOnce,
  markTourSeen,
  resetTourFlags,
  savePreferences,
  setAutoSamplerDevicePreferences,
  setBackupReminderEnabled,
  setBetaTesterMode,
  wasTourDismissedOnce,
} from './preferences';
import { fontScaleLabel, loadAccessibilitySettings, saveFontScale } from './accessibility';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';

beforeEach(() => localStorage.clear());

describe('inside the desktop host', () => {
  let desk: FakeDesktop;
  beforeEach(() => {
    desk = installFakeDesktop();
  });
  afterEach(() => desk.uninstall());
  const prefsStore = () => desk.stores.get('preferences.dat') ?? new Map();

  it('an empty store reads as the defaults; a stored null reads as the default', async () => {
    expect(await loadPreferences()).toEqual(DEFAULT_PREFERENCES);
    await setBetaTesterMode(true);
    prefsStore().set('auto_sampler_midi_channel', null);
    const prefs = await loadPreferences();
    expect(prefs.autoSamplerMidiChannel).toBe(1);
    expect(prefs.betaTesterMode).toBe(true);
  });

  it('writes every field under its own key', async () => {
    await savePreferences({ ...DEFAULT_PREFERENCES, recycleBinRetentionDays: 9 });
    expect(prefsStore().size).toBe(18);
    expect(prefsStore().get('recycle_bin_retention_days')).toBe(9);
  });

  it('a partial setter changes only the fields it is given', async () => {
    await setAutoSamplerDevicePreferences({ midiChannel: 5, audioInputDeviceId: 'mic' });
    await setAutoSamplerDevicePreferences({ velocity: 64 });
    expect(await getAutoSamplerDevicePreferences()).toEqual({
      audioInputDeviceId: 'mic',
      midiOutputDeviceId: null,
      midiChannel: 5,
      velocity: 64,
    });
  });

  it('overlapping setters do not lose each other', async () => {
    await Promise.all([
      setBetaTesterMode(true),
      setBackupReminderEnabled(false),
      setAutoSamplerDevicePreferences({ velocity: 3 }),
    ]);
    const prefs = await loadPreferences();
    expect([prefs.betaTesterMode, prefs.backupReminderEnabled, prefs.autoSamplerVelocity]).toEqual([
      true,
      false,
      3,
    ]);
  });

  it('a failing read gives the defaults; a failing write is passed on', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    desk.host.handle('plugin:store|get', () => {
      throw 'store unreadable';
    });
    expect(await loadPreferences()).toEqual(DEFAULT_PREFERENCES);
    desk.host.handle('plugin:store|save', () => {
      throw 'disk full';
    });
    await expect(savePreferences({ ...DEFAULT_PREFERENCES })).rejects.toThrow('disk full');
    expect(err.mock.calls.map((c) => c[0])).toEqual([
      'Failed to load preferences:',
      'Failed to save preferences:',
    ]);
    err.mockRestore();
  });

  it('tour flags read true only for a stored true and reset removes only tour keys', async () => {
    await markTourSeen('a');
    await markTourDismissedOnce('b');
    prefsStore().set('tour_seen:c', 'true');
    await savePreferences({ ...DEFAULT_PREFERENCES });
    expect([
      await hasSeenTour('a'),
      await wasTourDismissedOnce('b'),
      await hasSeenTour('c'),
    ]).toEqual([true, true, false]);
    await resetTourFlags();
    expect([...prefsStore().keys()].some((k) => k.startsWith('tour_'))).toBe(false);
    expect(prefsStore().size).toBe(18);
  });
});

describe('in a plain browser', () => {
  it('keeps one JSON record merged over the defaults', async () => {
    localStorage.setItem(
      BROWSER_PREFERENCES_KEY,
      JSON.stringify({ autoSamplerVelocity: 90, autoSamplerMidiChannel: null }),
    );
    const prefs = await loadPreferences();
    expect(prefs.autoSamplerVelocity).toBe(90);
    expect(prefs.autoSamplerMidiChannel).toBe(1);
    await setBetaTesterMode(true);
    expect(JSON.parse(localStorage.getItem(BROWSER_PREFERENCES_KEY)!).betaTesterMode).toBe(true);
    await markTourSeen('x');
    expect(localStorage.getItem('tour_seen:x')).toBe('true');
    expect(await hasSeenTour('x')).toBe(true);
  });
});

describe('accessibility settings', () => {
  it.each([
    ['2', 1],
    ['abc', 1],
    ['1.2', 1.2],
    ['0.85', 0.85],
    ['', 1],
  ])('font scale %j reads as %d', (stored, value) => {
    localStorage.setItem('tamblewick_font_scale', stored);
    expect(loadAccessibilitySettings().fontScale).toBe(value);
  });

  it('validates the mode, clamps saved scales and labels them', () => {
    localStorage.setItem('tamblewick_colorblind_mode', 'sepia');
    expect(loadAccessibilitySettings().colorblindMode).toBe('default');
    saveFontScale(0.5);
    expect(localStorage.getItem('tamblewick_font_scale')).toBe('0.85');
    expect([0.85, 1, 1.1, 1.25, 1.26].map(fontScaleLabel)).toEqual([
      'Small',
      'Default',
      'Large',
      'Large',
      'Extra Large',
    ]);
  });
});
