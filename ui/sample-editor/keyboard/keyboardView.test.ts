// What the on-screen keyboard shows and takes from a drop.
import { describe, expect, it } from 'vitest';
import { SAMPLE_ROW_DRAG_TYPE } from '../loading/audioFiles';
import {
  cKeyLabel,
  droppedOnKey,
  keyAriaLabel,
  loadedSampleCount,
  offersRangeReset,
} from './keyboardView';

const on = { isLoaded: true };
const off = { isLoaded: false };
const none = { singleFile: null, loopFile: null, pitchedFile: null };

const transfer = (row: string, files: File[]) => ({
  getData: (type: string) => (type === SAMPLE_ROW_DRAG_TYPE ? row : ''),
  files: files as unknown as FileList,
});

describe('the on-screen keyboard', () => {
  it.each([
    ['multisample', { ...none, multisampleFiles: [on, off, on] }, 2],
    ['kit', { ...none, multisampleFiles: [on] }, 1],
    ['single', { ...none, singleFile: on, multisampleFiles: [on, on] }, 1],
    ['loop', { ...none, loopFile: off, multisampleFiles: [on] }, 0],
    ['pitched', { ...none, pitchedFile: on, multisampleFiles: [] }, 1],
  ] as const)('counts the loaded samples of the %s mode', (mode, files, count) => {
    expect(loadedSampleCount({ mode, ...files })).toBe(count);
  });

  it.each([
    ['multisample', [{ isOverridden: false }, { isOverridden: true }], true],
    ['multisample', [{ isOverridden: false }, { isOverridden: false }], false],
    ['multisample', [{ isOverridden: true }], false],
    ['kit', [{ isOverridden: true }, { isOverridden: true }], false],
  ] as const)('offers a range reset in %s with %j: %s', (mode, zones, offered) => {
    expect(offersRangeReset(mode, zones)).toBe(offered);
  });

  it('names each key for a screen reader', () => {
    expect(keyAriaLabel('C4', true, true)).toBe('C4, sample loaded, playing');
    expect(keyAriaLabel('C4', true, false)).toBe('C4, sample loaded');
    expect(keyAriaLabel('D4', false, true)).toBe('D4, empty');
  });

  it.each([
    [60, 'C4', 'C4'],
    [60, 'C3', 'C3'],
    [0, 'C4', 'C-1'],
    [61, 'C4', null],
  ] as const)('labels key %i in the %s convention as %s', (note, mapping, label) => {
    expect(cKeyLabel(note, mapping)).toBe(label);
  });

  it('takes a moved list row before any files, and only the audio files of a drop', () => {
    const wav = new File(['x'], 'kick.wav', { type: 'audio/wav' });
    const text = new File(['x'], 'notes.txt', { type: 'text/plain' });
    expect(droppedOnKey(transfer('3', [wav]))).toEqual({ kind: 'row', fileIndex: 3 });
    expect(droppedOnKey(transfer('', [text, wav]))).toEqual({ kind: 'files', files: [wav] });
    expect(droppedOnKey(transfer('', [text]))).toBeNull();
    expect(droppedOnKey(transfer('x', []))).toBeNull();
  });
});
