// Every spelling and SKU of each model, read through every reader of the model table.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { firmwareDeviceType } from '../firmware/firmwareService';
import { firmwarePageUrls } from '../firmware/firmwareSettings';
import { isEPDeviceName } from '../midi/portNames';
import { DEVICE_PICTURES } from '../assets/devicePictures';
import {
  SHARE_DEVICES,
  deviceFamilyName,
  devicePicture,
  modelBadgeColor,
  shareDeviceFamily,
  takesMultisamples,
} from './deviceFamily';
import {
  DEVICE_MODEL_SPECS,
  DEVICE_MODELS,
  MAX_SAMPLE_SLOT,
  MODEL_SKUS,
  modelsNamed,
  readOnlySlotMax,
  resolveDeviceModel,
} from './deviceModels';
import { LARGEST_DEVICE_MEMORY, MIB, storageEstimateNote } from './storageFigures';

const MODELS = [
  {
    model: 'EP-133',
    spellings: ['EP-133', 'ep-133', 'ep133', 'EP133', 'K.O. II', 'ko ii', 'EP-133 K.O. II'],
    sku: 'TE032AS001',
    family: 'K.O. II',
    picture: 'ep133',
    colour: 'gray.7',
    firmware: 'ep-133',
    share: 'ep-133',
  },
  {
    model: 'EP-1320',
    spellings: ['EP-1320', 'ep-1320', 'ep1320', 'EP1320', 'Medieval', 'EP-1320 Medieval'],
    sku: 'TE032AS005',
    family: 'Medieval',
    picture: 'ep1320',
    colour: 'violet.9',
    firmware: 'ep-1320',
    share: 'ep-1320',
  },
  {
    model: 'EP-40',
    spellings: ['EP-40', 'ep-40', 'ep40', 'EP40', 'riddim', 'EP-40 Riddim'],
    sku: 'TE032AS006',
    family: 'Riddim',
    picture: 'ep40',
    colour: '#A34200',
    firmware: 'ep-40',
    share: 'ep-40',
  },
] as const;

describe('one row per model', () => {
  const cases = MODELS.flatMap((m) =>
    [...m.spellings, m.sku, m.sku.toLowerCase(), ` ${m.sku} `].map((text) => [text, m] as const),
  );

  it.each(cases)('%j reads as one model everywhere', (text, m) => {
    expect({
      model: resolveDeviceModel(text),
      family: deviceFamilyName(text),
      picture: devicePicture(text),
      colour: modelBadgeColor(text),
      firmware: firmwareDeviceType(text),
      share: shareDeviceFamily(text),
    }).toEqual({
      model: m.model,
      family: m.family,
      picture: m.picture,
      colour: m.colour,
      firmware: m.firmware,
      share: m.share,
    });
  });

  it.each(MODELS.flatMap((m) => m.spellings.map((text) => [text] as const)))(
    'takes a port named %j as a device',
    (text) => expect(isEPDeviceName(text)).toBe(true),
  );

  it('tells nothing from a text naming no model', () => {
    for (const text of ['OP-1 field', 'TE032AS999', '', null]) {
      expect([resolveDeviceModel(text), devicePicture(text), firmwareDeviceType(text)]).toEqual([
        null,
        null,
        null,
      ]);
      expect([deviceFamilyName(text), shareDeviceFamily(text)]).toEqual(['EP Device', null]);
    }
  });

  // A fragment names a model only as a whole word: a port of another maker whose name holds one
  // inside a word, or a longer model number, is not that model.
  it.each([
    ['Rack.Out', null, false],
    ['Desk.Output 2', null, false],
    ['Tako II Synth', null, false],
    ['Sleep40', null, false],
    ['EP-4000', null, true],
    ['EP-1330', null, true],
    ['EP-133O', null, false],
    ['TE K.O.II', 'EP-133', true],
    ['EP-133_2', 'EP-133', true],
    ['ALSA: EP-40 Riddim:EP-40 Riddim MIDI 1 28:0', 'EP-40', true],
  ])('%j names model %j, and is taken as a device port: %s', (text, model, port) => {
    expect(resolveDeviceModel(text)).toBe(model);
    expect(isEPDeviceName(text)).toBe(port);
  });

  it('resolves every row by its own SKU and fragments, none shadowed by another row', () => {
    for (const row of DEVICE_MODEL_SPECS) {
      for (const text of [row.sku, ...row.nameFragments]) {
        expect(resolveDeviceModel(text)).toBe(row.model);
      }
    }
  });

  it('keeps the outside ids and texts byte for byte', () => {
    expect(MODEL_SKUS).toEqual({
      'EP-133': 'TE032AS001',
      'EP-1320': 'TE032AS005',
      'EP-40': 'TE032AS006',
    });
    expect(SHARE_DEVICES).toEqual([
      { value: 'ep-133', label: 'EP-133 K.O. II' },
      { value: 'ep-1320', label: 'EP-1320 Medieval' },
      { value: 'ep-40', label: 'EP-40 Riddim' },
    ]);
    expect(firmwarePageUrls('https://site.invalid')).toEqual({
      'ep-40': 'https://site.invalid/downloads/ep-40',
      'ep-133': 'https://site.invalid/downloads/ep-133',
      'ep-1320': 'https://site.invalid/downloads/ep-1320',
    });
  });
});

// What a new row must hold for every reader to take it: ids of its own, a drawing, slot banks
// that cover every slot, read-only exactly where its factory sounds cannot be written.
describe('every row is whole', () => {
  it('has ids of its own in every id space', () => {
    for (const key of ['model', 'sku', 'picture', 'firmwareType', 'shareId'] as const) {
      const ids = DEVICE_MODEL_SPECS.map((s) => s[key]);
      expect(new Set(ids).size, key).toBe(ids.length);
    }
    expect(DEVICE_MODELS).toEqual(DEVICE_MODEL_SPECS.map((s) => s.model));
  });

  it('has its drawing, and every drawing is a row', () => {
    const pictures = DEVICE_MODEL_SPECS.map((s) => s.picture).sort();
    // The folder of drawings is the list the icon script renders and the asset test checks.
    const drawings = readdirSync(join(__dirname, '..', 'assets'))
      .flatMap((name) => /^device-(.+)\.svg$/.exec(name)?.[1] ?? [])
      .sort();
    expect(drawings).toEqual(pictures);
    expect(Object.keys(DEVICE_PICTURES).sort()).toEqual(pictures);
  });

  it.each(DEVICE_MODEL_SPECS.map((s) => [s.model, s] as const))(
    '%s has banks from slot 1 to the last, read-only up to its locked factory sounds',
    (model, spec) => {
      let next = 1;
      for (const bank of spec.slotBanks) {
        expect(bank.start, bank.name).toBe(next);
        expect(bank.end, bank.name).toBeGreaterThanOrEqual(bank.start);
        expect(bank.rom, bank.name).toBe(bank.end <= readOnlySlotMax(model));
        next = bank.end + 1;
      }
      expect(next - 1).toBe(MAX_SAMPLE_SLOT);
    },
  );
});

describe('texts and figures read from the table', () => {
  it('names the models that have a trait', () => {
    expect(modelsNamed((s) => s.supportsSynth)).toBe('EP-40');
    expect(modelsNamed((s) => s.supportsTnge)).toBe('EP-1320 and EP-40');
    expect(modelsNamed((s) => !s.supportsSynth, 'or')).toBe('EP-133 or EP-1320');
    expect(modelsNamed(() => true)).toBe('EP-133, EP-1320 and EP-40');
    expect(modelsNamed(() => false)).toBe('');
  });

  it.each([
    ['EP-40 Riddim', true],
    ['EP40', true],
    ['EP-1320 Medieval', true],
    ['EP-133 K.O. II', false],
    ['EP--40', false],
    // Only a whole word names a model: another device's name is no EP-40.
    ['EP-4000', false],
    ['Sleep-40', false],
    ['', false],
  ])('%j takes multisamples: %s', (name, takes) => {
    expect(takesMultisamples(name)).toBe(takes);
  });

  it('estimates memory from the sizes a model is sold with', () => {
    expect(storageEstimateNote('EP-133 K.O. II')).toBe(
      'Total is an estimate: EP-133 units have 64 MB or 128 MB.',
    );
    expect(storageEstimateNote('EP-40')).toBe('Total is an estimate until the device reports it.');
    expect(storageEstimateNote(null)).toBe('Total is an estimate until the device reports it.');
    expect(LARGEST_DEVICE_MEMORY).toBe(128 * MIB);
  });
});
