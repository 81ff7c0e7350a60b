// The review a restore that replaces sounds holds the device to, and the words of its refusals.
import { describe, expect, it } from 'vitest';
import { checkReview, reviewedOf, unplaceableText } from './restoreRefusals';
import type { DeviceSound } from './restoreInputs';
import { RestoreReviewRequiredError, type ReviewedSound } from './restoreTypes';

const device = { model: 'EP-133', serial: 'S1', soundsFolderId: 1 };
const sound = (slot: number, name: string, size: number, digest?: number): DeviceSound => ({
  slot,
  name,
  size,
  nodeId: 100 + slot,
  fileName: `${String(slot).padStart(3, '0')} ${name}.pcm`,
  ...(digest !== undefined ? { digest } : {}),
});
const onDevice = [sound(3, 'kick', 1000, 11), sound(7, 'snare', 2000, 22)];
const reviewed: ReviewedSound[] = reviewedOf([3, 7], onDevice);

describe('the review of the sounds a restore replaces', () => {
  it('answers the slots agreed to when the device and its sounds are the ones reviewed', () => {
    const slots = checkReview(
      { approvedOverwrite: reviewed, approvedDeviceSerial: 'S1' },
      device,
      [3, 7],
      onDevice,
    );
    expect([...slots].sort()).toEqual([3, 7]);
  });

  it.each<[string, ReviewedSound[] | undefined, string, number[], DeviceSound[], RegExp]>([
    ['nothing reviewed', undefined, 'S1', [3, 7], onDevice, /not the one you reviewed/],
    ['another device', reviewed, 'S2', [3, 7], onDevice, /not the one you reviewed/],
    ['another set of slots', reviewed, 'S1', [3], onDevice, /different set of slots.*now 3\)/],
    ['no slots now', reviewed, 'S1', [], onDevice, /\(now none\)/],
    [
      'a sound recorded again',
      reviewed,
      'S1',
      [3, 7],
      [sound(3, 'kick', 1000, 11), sound(7, 'snare', 2000, 99)],
      /sound in slot 7 changed/,
    ],
    [
      'two sounds renamed',
      reviewed,
      'S1',
      [3, 7],
      [sound(3, 'kick2', 1000, 11), sound(7, 'snare2', 2000, 22)],
      /sound in slots 3, 7 changed/,
    ],
    [
      'a reviewed sound known by neither name nor digest',
      [{ slot: 3, size: 1000 }],
      'S1',
      [3],
      [sound(3, 'kick', 1000, 11)],
      /sound in slot 3 changed/,
    ],
  ])('refuses, nothing written: %s', (_, approved, serial, fresh, sounds, words) => {
    const run = () =>
      checkReview(
        { approvedOverwrite: approved, approvedDeviceSerial: serial },
        device,
        fresh,
        sounds,
      );
    expect(run).toThrow(RestoreReviewRequiredError);
    expect(run).toThrow(words);
    expect(run).toThrow(/Nothing was changed/);
  });

  it('reviews an empty slot as size -1 with no name', () => {
    expect(reviewedOf([5], onDevice)).toEqual([{ slot: 5, size: -1 }]);
  });

  it.each([
    [[4], '1 sample has no free slot on the device (backup slot 4).'],
    [[4, 9], '2 samples have no free slot on the device (backup slots 4, 9).'],
  ])('names the samples with nowhere to go: %j', (slots, words) => {
    expect(unplaceableText(slots)).toContain(words);
  });
});
