// What the viewer page shows for each source and memory, and when a device slot loads.
import { describe, expect, it } from 'vitest';
import { buildProject } from '../testing/projectBuilder';
import { deviceLoadPlan, viewerShown, type ViewerState } from './viewerShown';

const loaded = buildProject({ name: 'Loaded' });
const fromDevice = buildProject({ name: 'Remembered P03' });
const fromLibrary = buildProject({ name: 'Remembered library' });
const device = { slot: '03', project: fromDevice, serial: 'S1' };
const library = { id: 'lib-1', project: fromLibrary, name: 'Kept', notices: ['Not checked: …'] };

const state = (fields: Partial<ViewerState> = {}): ViewerState => ({
  libraryId: null,
  connected: true,
  slot: '03',
  serial: 'S1',
  product: 'EP-133 K.O. II',
  project: null,
  error: null,
  loading: false,
  libraryName: '',
  libraryNotices: [],
  remembered: { device, library },
  ...fields,
});

describe('the project the page shows', () => {
  it.each([
    ['the loaded one first', state({ project: loaded }), 'Loaded'],
    ['the remembered slot of this device', state(), 'Remembered P03'],
    ['not another slot’s', state({ slot: '04' }), null],
    ['not another device’s', state({ serial: 'S2' }), null],
    ['none without a device', state({ connected: false, project: loaded }), null],
    ['the remembered library project', state({ libraryId: 'lib-1' }), 'Remembered library'],
    ['not another library project’s', state({ libraryId: 'lib-2' }), null],
    // a library project shows without a device, and never the device's remembered slot
    [
      'a library project without a device',
      state({ libraryId: 'lib-1', connected: false }),
      'Remembered library',
    ],
    ['no slot in library mode', state({ libraryId: 'lib-2', connected: true }), null],
  ])('%s', (_, s, name) => {
    expect(viewerShown(s).project?.name ?? null).toBe(name);
  });

  it('takes the remembered name and notices only while nothing newer is loaded', () => {
    const remembered = viewerShown(state({ libraryId: 'lib-1', libraryName: 'Older' }));
    expect([remembered.libraryName, remembered.libraryNotices]).toEqual([
      'Kept',
      ['Not checked: …'],
    ]);
    const fresh = viewerShown(
      state({ libraryId: 'lib-1', project: loaded, libraryName: 'New', libraryNotices: [] }),
    );
    expect([fresh.libraryName, fresh.libraryNotices]).toEqual(['New', []]);
  });

  it('hides an error and the overlay while no source is on show', () => {
    const away = viewerShown(state({ connected: false, error: 'Failed', loading: true }));
    expect([away.sourceShown, away.error, away.loading]).toEqual([false, null, false]);
    const here = viewerShown(state({ error: 'Failed', loading: true }));
    expect([here.sourceShown, here.error, here.loading]).toEqual([true, 'Failed', true]);
  });

  it.each([
    ['a device slot', state(), 'EP-133 K.O. II'],
    ['a library project with a device', state({ libraryId: 'x' }), 'EP-133 K.O. II'],
    ['a library project without one', state({ libraryId: 'x', connected: false }), 'EP Project'],
  ])('describes sounds for %s as %s', (_, s, model) => {
    expect(viewerShown(s).modelName).toBe(model);
  });

  it.each([
    ['loading', state({ loading: true }), ' '],
    ['a library project', state({ libraryId: 'x' }), 'This library project could not be shown.'],
    [
      'a device slot',
      state({ slot: '07' }),
      'No project is loaded from slot 07. Choose a slot and press Load.',
    ],
  ])('says what is missing while %s is not shown', (_, s, text) => {
    expect(viewerShown(s).emptyText).toBe(text);
  });
});

describe('when a device slot loads', () => {
  it.each([
    ['in library mode: never', 'lib', true, '03', 'S1', device, { forget: false, load: false }],
    ['without a device: never', null, false, '03', null, null, { forget: false, load: false }],
    [
      'with this slot remembered: not again',
      null,
      true,
      '03',
      'S1',
      device,
      { forget: false, load: false },
    ],
    ['another slot: loads', null, true, '04', 'S1', device, { forget: false, load: true }],
    ['nothing remembered: loads', null, true, '03', 'S1', null, { forget: false, load: true }],
    // another device's project is forgotten, and this device's slot loads
    [
      'another device: forgets and loads',
      null,
      true,
      '03',
      'S2',
      device,
      { forget: true, load: true },
    ],
    [
      'unplugged: forgets, nothing to load',
      null,
      false,
      '03',
      null,
      device,
      { forget: true, load: false },
    ],
  ] as const)('%s', (_, libraryId, connected, slot, serial, remembered, plan) => {
    expect(deviceLoadPlan(libraryId, connected, slot, serial, remembered)).toEqual(plan);
  });
});
