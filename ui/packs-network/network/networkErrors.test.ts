// What a user reads when a sharing request fails, and what the session log keeps of it.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getSessionLogEntries } from '../../core';
import { networkFetch } from './networkFetch';
import { SharingUnreachableError, VelloranError, sharingFailureText } from './networkErrors';

const lastLogLine = () => getSessionLogEntries().at(-1)?.message ?? '';

afterEach(() => vi.unstubAllGlobals());

describe('sharing failure texts', () => {
  it.each([
    [
      new VelloranError(500, 'http_error'),
      'The sharing service had a problem (error 500). Try again in a few minutes.',
    ],
    [
      new VelloranError(502, 'bad_response'),
      'The sharing service had a problem (error 502). Try again in a few minutes.',
    ],
    [
      new VelloranError(401, 'http_error'),
      'The sharing service no longer accepts your sign-in. Sign in again and try again.',
    ],
    [new VelloranError(410, 'http_error'), 'The sharing service no longer has this item.'],
    [
      new VelloranError(400, 'http_error'),
      'The sharing service refused the request (error 400). Try again later.',
    ],
    [
      new VelloranError(500, 'broken', 'Service is down for upkeep.'),
      'Service is down for upkeep.',
    ],
    [new VelloranError(401, 'unauthorized', 'Sign in required.'), 'Sign in required.'],
    [new Error('There is no patch loaded to publish.'), 'There is no patch loaded to publish.'],
    ['a thrown text', 'Fallback text.'],
  ])('failure %#', (error, text) => {
    expect(sharingFailureText(error, 'Fallback text.')).toBe(text);
  });

  it('keeps the raw code and status of an unexplained refusal in the log', () => {
    sharingFailureText(new VelloranError(503, 'http_error'), '');
    expect(lastLogLine()).toContain('http_error (503)');
  });

  it('turns a request with no answer into one plain text and logs what the transport said', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))),
    );
    const failure = await networkFetch('https://share.example/api/v1/items?q=kick').catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(SharingUnreachableError);
    expect((failure as Error).message).toBe(
      'The sharing service did not answer. Check your connection and try again.',
    );
    expect(lastLogLine()).toContain('https://share.example');
    expect(lastLogLine()).toContain('TypeError: Failed to fetch');
    expect(lastLogLine()).not.toContain('q=kick');
  });
});
