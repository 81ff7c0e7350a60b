import { describe, expect, it } from 'vitest';
import {
  createFakeHost,
  HostError,
  invoke,
  setFallbackHost,
  type HostCommandName,
} from '../../host';
import {
  ERROR_KINDS,
  errorKind,
  errorLogText,
  errorName,
  errorText,
  isErrorOfKind,
  KindedError,
} from './errors';

describe('the kind of a thrown value', () => {
  it.each([
    [
      'a host refusal keeps its kind',
      new HostError('out-of-scope', 'forbidden path: /etc'),
      'out-of-scope',
    ],
    [
      'a kinded page error',
      new KindedError('device-gone', 'Not connected to a device'),
      'device-gone',
    ],
    ['a plain error', new Error('Not connected to a device'), 'failed'],
    ['a text', 'cancelled', 'failed'],
    ['a kind outside the set', Object.assign(new Error('x'), { kind: 'checksum' }), 'failed'],
    ['a record with a known kind', { kind: 'not-found', message: 'gone' }, 'not-found'],
    ['nothing', undefined, 'failed'],
  ] as const)('%s', (_, error, kind) => {
    expect(errorKind(error)).toBe(kind);
  });

  it('every kind of the set is read back as itself', () => {
    for (const kind of ERROR_KINDS) expect(errorKind(new KindedError(kind, 'x'))).toBe(kind);
  });

  it('asks for one of several kinds', () => {
    const stopped = new HostError('busy', 'busy');
    expect(isErrorOfKind(stopped, 'cancelled', 'busy')).toBe(true);
    expect(isErrorOfKind(stopped, 'cancelled')).toBe(false);
  });
});

describe('the texts of an unknown error', () => {
  it.each([
    ['an error', new Error('Disk full'), 'Disk full'],
    [
      'a DOMException',
      new DOMException('Permission denied', 'NotAllowedError'),
      'Permission denied',
    ],
    ['a thrown text', 'Command nope not found', 'Command nope not found'],
    ['a rejection record', { kind: 'io', message: 'failed to remove /x' }, 'failed to remove /x'],
    ['a number', 42, '42'],
    ['an error without text', new Error(''), 'unknown error'],
    ['blank text', '   ', 'unknown error'],
    ['undefined', undefined, 'unknown error'],
    ['null', null, 'unknown error'],
    ['an object without message', { code: 3 }, 'unknown error'],
  ] as const)('%s reads well', (_, error, text) => {
    expect(errorText(error)).toBe(text);
  });

  it('takes the caller fallback when there is no text', () => {
    expect(errorText(undefined, 'Could not read the stem.')).toBe('Could not read the stem.');
    expect(errorText(new Error('Bad header'), 'Could not read the stem.')).toBe('Bad header');
  });

  it('names the error class in log lines only when it says more than Error', () => {
    expect(errorLogText(new DOMException('Permission denied', 'NotAllowedError'))).toBe(
      'NotAllowedError: Permission denied',
    );
    expect(errorLogText(new Error('plain'))).toBe('plain');
    expect(errorLogText(new TypeError('x is not a function'))).toBe(
      'TypeError: x is not a function',
    );
    expect(errorLogText(undefined)).toBe('undefined');
    expect(errorName(new DOMException('', 'AbortError'))).toBe('AbortError');
    expect(errorName('text')).toBe('');
    expect(errorName(new TypeError('x'))).toBe('TypeError');
    expect(errorName({ name: 'NotAllowedError', message: 'denied' })).toBe('NotAllowedError');
    expect(errorName({ name: 42 })).toBe('');
    expect(errorName(undefined)).toBe('');
  });
});

describe('host refusals through invoke', () => {
  it('turns the program answer into an error with its kind and unchanged text', async () => {
    const host = createFakeHost();
    setFallbackHost(host);
    host.handle('stems_separate', () => {
      throw { kind: 'cancelled', message: 'cancelled' };
    });
    host.handle('read_file_bytes', () => {
      throw "Failed to read file '/x': No such file or directory";
    });
    const stopped = await invoke('stems_separate').catch((e: unknown) => e);
    expect(stopped).toBeInstanceOf(HostError);
    expect(errorKind(stopped)).toBe('cancelled');
    expect(errorText(stopped)).toBe('cancelled');
    // A bare text (an older stand-in) is a failure whose text is kept.
    const bare = await invoke('read_file_bytes').catch((e: unknown) => e);
    expect(errorKind(bare)).toBe('failed');
    expect(errorText(bare)).toBe("Failed to read file '/x': No such file or directory");
    const unknown = await invoke('nope' as HostCommandName).catch((e: unknown) => e);
    expect(errorKind(unknown)).toBe('not-found');
    setFallbackHost(null);
  });
});
