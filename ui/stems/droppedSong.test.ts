import { describe, expect, it } from 'vitest';
import { NOT_AUDIO_REASON } from '../audio';
import { STEMS_AUDIO_EXTENSIONS, droppedSong } from './source';

const file = (name: string) => new File(['x'], name);

describe('a drop on the splitter', () => {
  it('takes the first audio file and names every other file with why it was not taken', () => {
    const { song, leftOut } = droppedSong([file('notes.txt'), file('Song.opus'), file('b.wav')]);
    expect(song?.name).toBe('Song.opus');
    expect(leftOut).toEqual([
      { filename: 'notes.txt', reason: NOT_AUDIO_REASON },
      { filename: 'b.wav', reason: 'The splitter takes one song at a time; Song.opus was taken.' },
    ]);
    expect(droppedSong([file('cover.png')])).toEqual({
      song: null,
      leftOut: [{ filename: 'cover.png', reason: NOT_AUDIO_REASON }],
    });
  });

  it('offers in its file dialog what its service decodes, Opus and AIFF-C included', () => {
    expect([...STEMS_AUDIO_EXTENSIONS].sort()).toEqual([
      'aif',
      'aifc',
      'aiff',
      'flac',
      'm4a',
      'mp3',
      'ogg',
      'opus',
      'wav',
      'wave',
    ]);
  });
});
