import { describe, expect, it } from 'vitest';
import { VelloranError } from '../networkErrors';
import {
  browseErrorText,
  canLoadMore,
  importFileExtension,
  importFileName,
  isEditorAudio,
} from './sharingModel';

describe('sharing page rules', () => {
  it.each([
    [
      new VelloranError(429, 'http_error', undefined, 30),
      false,
      'Too many requests. Try again in about 30s.',
    ],
    [new VelloranError(429, 'http_error'), false, 'Too many requests.'],
    [new VelloranError(500, 'broken', 'Service is down.'), false, 'Service is down.'],
    [
      new VelloranError(500, 'http_error'),
      false,
      'The sharing service had a problem (error 500). Try again in a few minutes.',
    ],
    [new TypeError('Failed to fetch'), true, 'You appear to be offline. Reconnect and try again.'],
    [new TypeError('Failed to fetch'), false, 'Could not reach network.example. Try again.'],
  ])('browse failure %#', (error, offline, text) => {
    expect(browseErrorText(error, 'network.example', offline)).toBe(text);
  });

  it.each([
    ['', 24, 24, true],
    ['', 23, 24, false],
    ['', 240, 240, false],
    ['kick', 24, 24, false],
  ])('load more with query %j, %i of %i: %s', (query, received, limit, more) => {
    expect(canLoadMore(query, received, limit)).toBe(more);
  });

  it('names and recognises import files', () => {
    const bytes = (text: string) => new TextEncoder().encode(text);
    expect([
      isEditorAudio(bytes('RIFF1234WAVE')),
      isEditorAudio(bytes('FORM1234AIFC')),
      isEditorAudio(bytes('RIFF')),
      isEditorAudio(bytes('PK\x03\x04')),
    ]).toEqual([true, true, false, false]);
    expect(
      ['audio/x-aiff', 'audio/MPEG', 'audio/flac', 'application/zip'].map(importFileExtension),
    ).toEqual(['aif', 'mp3', 'flac', 'wav']);
    expect(importFileName('Bass / Sub:  "deep"')).toBe('Bass_Sub_deep_');
    expect(importFileName('x'.repeat(80))).toHaveLength(60);
  });
});
