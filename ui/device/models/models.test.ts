import { beforeEach, describe, expect, it } from 'vitest';
import { deviceFamilyName, modelBadgeColor } from './deviceFamily';
import {
  checkUploadCompatibility,
  uploadIncompatibility,
  getModelSpec,
  isModelIdText,
  isRomLockedFactorySound,
  resolveDeviceModel,
  resolveModelFromCandidates,
} from './deviceModels';
import {
  estimateStorageCapacity,
  formatBytes,
  MIB,
  storageEstimateNote,
  storageMeterColor,
  storageMeterLabel,
} from './storageFigures';
import {
  DEVICE_PREFS_KEY,
  getDevicePrefs,
  getLastConnectedModel,
  setDeviceNickname,
  setLastConnectedModel,
} from './devicePrefs';

describe('model resolution', () => {
  it.each([
    ['EP-1320 Medieval', 'EP-1320'],
    ['EP-133 K.O. II', 'EP-133'],
    ['K.O. II', 'EP-133'],
    ['KO-II', 'EP-133'],
    ['te032as006', 'EP-40'],
    ['  Riddim ', 'EP-40'],
    ['EP-4', null],
    ['', null],
    [null, null],
  ])('%s -> %s', (text, model) => {
    expect(resolveDeviceModel(text)).toBe(model);
  });

  it('tells model id texts from product names', () => {
    expect(isModelIdText('ep133')).toBe(true);
    expect(isModelIdText('EP-1320')).toBe(true);
    expect(isModelIdText('EP-133 K.O. II')).toBe(false);
    expect(resolveModelFromCandidates('Some Port', ['USB MIDI', 'ep40', 'EP-133'])).toBe('EP-40');
    expect(resolveModelFromCandidates('Medieval', ['ep40'])).toBe('EP-1320');
    expect(resolveModelFromCandidates(null, ['riddim box'])).toBeNull();
  });

  it('locks only the EP-1320 factory slots', () => {
    expect(isRomLockedFactorySound('EP-1320', 220)).toBe(true);
    expect(isRomLockedFactorySound('EP-1320', 221)).toBe(false);
    expect(isRomLockedFactorySound('EP-1320', 0)).toBe(false);
    for (const model of ['EP-133', 'EP-40']) {
      expect([1, 220, 898].some((slot) => isRomLockedFactorySound(model, slot))).toBe(false);
    }
    expect(getModelSpec('EP-1320').userSampleSlotStart).toBe(221);
  });

  it('explains uploads the model cannot take', () => {
    expect(checkUploadCompatibility('EP-133', 'oneshot', true)).toBe(
      'The K.O. II (EP-133) does not support multisamples — that is an EP-1320 and EP-40 feature. Export as a ZIP instead.',
    );
    expect(checkUploadCompatibility('EP-1320', 'loop', false)).toBe(
      'The Medieval (EP-1320) does not support Loop mode — that is an EP-40 feature. Use One-shot or Key mode for this device, or export as a ZIP.',
    );
    // A mode no model has is refused without naming a model that has it.
    expect(checkUploadCompatibility('EP-133', 'weird', false)).toBe(
      'The K.O. II (EP-133) does not support weird mode. Use One-shot or Key mode for this device, or export as a ZIP.',
    );
    expect(checkUploadCompatibility('EP-1320', 'key', true)).toBeNull();
    expect(checkUploadCompatibility('EP-40', 'legato', true)).toBeNull();
    expect(checkUploadCompatibility('OP-1', 'loop', true)).toBeNull();
  });

  it('names the refusal apart from its remedy, so a screen can offer its own way out', () => {
    expect(uploadIncompatibility('EP-133', 'oneshot', true)).toEqual({
      kind: 'multisample',
      reason:
        'The K.O. II (EP-133) does not support multisamples — that is an EP-1320 and EP-40 feature.',
    });
    expect(uploadIncompatibility('EP-1320', 'legato', false)).toEqual({
      kind: 'playmode',
      reason: 'The Medieval (EP-1320) does not support Legato mode — that is an EP-40 feature.',
    });
    expect(uploadIncompatibility('EP-40', 'legato', true)).toBeNull();
  });
});

describe('storage figures', () => {
  it.each([
    ['1.0.4', 120],
    ['1.0.5', 122],
    ['1.1', 122],
    [undefined, 120],
  ])('firmware %s estimates %i MiB on every model and an unknown one', (version, mib) => {
    for (const product of ['EP-133', 'EP-1320 Medieval', 'EP-40 Riddim', 'EP-99', undefined])
      expect(estimateStorageCapacity(product, version)).toBe(mib * MIB);
  });

  it("estimates from the connected model's row", () => {
    const row = getModelSpec('EP-40') as { soundMemory: unknown };
    const before = row.soundMemory;
    row.soundMemory = { estimateMib: 60, laterFirmware: { from: '2.0', mib: 64 } };
    try {
      expect(estimateStorageCapacity('EP-40 Riddim', '1.9')).toBe(60 * MIB);
      expect(estimateStorageCapacity('EP-40 Riddim', '2.0.1')).toBe(64 * MIB);
      expect(estimateStorageCapacity('EP-133', '1.9')).toBe(122 * MIB);
    } finally {
      row.soundMemory = before;
    }
  });

  it('colours and labels the meter by percent', () => {
    expect([storageMeterColor(90, 'orange'), storageMeterLabel(90)]).toEqual(['red', 'Critical']);
    expect([storageMeterColor(75, 'orange'), storageMeterLabel(75)]).toEqual(['yellow', 'Low']);
    expect([storageMeterColor(74.9, 'orange'), storageMeterLabel(74.9)]).toEqual(['orange', null]);
  });

  it('formats bytes with one decimal', () => {
    expect(formatBytes(0)).toBe('0 B');
    expect(formatBytes(1536)).toBe('1.5 KB');
    expect(formatBytes(1_572_864)).toBe('1.5 MB');
    expect(formatBytes(500)).toBe('500.0 B');
    expect([formatBytes(500 * 1024 ** 2), formatBytes(2 * 1024 ** 3)]).toEqual([
      '500.0 MB',
      '2.0 GB',
    ]);
    expect([formatBytes(-1), formatBytes(NaN)]).toEqual(['0 B', '0 B']);
  });

  it('notes the EP-133 capacity variants', () => {
    expect(storageEstimateNote('EP-133')).toContain('64 MB or 128 MB');
    expect(storageEstimateNote('EP-40')).toBe('Total is an estimate until the device reports it.');
  });
});

describe('device preferences', () => {
  beforeEach(() => localStorage.clear());

  it('keeps a trimmed nickname per serial and removes it when blank', () => {
    setDeviceNickname(' SER1 ', '  Main box ');
    expect(getDevicePrefs('SER1')).toEqual({ nickname: 'Main box' });
    setDeviceNickname('SER1', '   ');
    expect(getDevicePrefs('SER1')).toEqual({});
    setDeviceNickname('  ', 'Nameless');
    expect(JSON.parse(localStorage.getItem(DEVICE_PREFS_KEY) ?? '')).toMatchObject({
      unknown: { nickname: 'Nameless' },
    });
  });

  it('treats broken JSON as empty and replaces it on the next write', () => {
    localStorage.setItem(DEVICE_PREFS_KEY, '[1,2');
    expect(getDevicePrefs('SER1')).toEqual({});
    setDeviceNickname('SER1', 'A');
    expect(getDevicePrefs('SER1')).toEqual({ nickname: 'A' });
  });

  it('remembers the last model and ignores blank text', () => {
    setLastConnectedModel(' EP-40 ');
    setLastConnectedModel('  ');
    expect(getLastConnectedModel()).toBe('EP-40');
  });
});

describe('device family name', () => {
  it.each([
    ['EP-40 Riddim', 'Riddim'],
    ['riddim', 'Riddim'],
    ['EP-1320', 'Medieval'],
    ['Teenage Medieval', 'Medieval'],
    ['EP-133 K.O. II', 'K.O. II'],
    ['K.O. II', 'K.O. II'],
    ['OP-1 field', 'EP Device'],
    ['', 'EP Device'],
    [null, 'EP Device'],
    [undefined, 'EP Device'],
  ])('%j is %s', (product, family) => {
    expect(deviceFamilyName(product)).toBe(family);
  });
});

describe('model badge colours', () => {
  it.each([
    ['EP-133', 'gray.7'],
    ['EP-40', '#A34200'],
    ['EP-1320', 'violet.9'],
    ['EP-99', 'gray.7'],
    [null, 'gray.7'],
  ])('%j is %s', (model, colour) => {
    expect(modelBadgeColor(model)).toBe(colour);
  });
});
