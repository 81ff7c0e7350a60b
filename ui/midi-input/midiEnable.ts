// Bringing the shared MIDI wrapper up: enabling it with System Exclusive, falling back to the
// page's own MIDI request when the wrapper refuses, and the heavy re-enumeration (off, a fresh
// access, on again) that finds ports a light listing misses.
import { sessionLog } from '../core';
import { messageOf, portCounts } from './midiDevices';
import { midiWrapper, pageRequestMidiAccess, type RawMidiAccess } from './midiWrapper';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const info = (message: string) => sessionLog('info', message);

function countRaw(access: RawMidiAccess): string {
  const count = (m: { values(): IterableIterator<unknown> }) => [...m.values()].length;
  return `inputs=${count(access.inputs)} outputs=${count(access.outputs)}`;
}

/**
 * Enables the wrapper; resolves once it is up. A refusal tries the page's own MIDI request
 * and, when that finds ports, enabling once more; otherwise the first refusal is thrown.
 */
export async function enableWebMidi(): Promise<void> {
  let enableError: Error | null = null;
  try {
    info('[useWebMidi] initialize step: WebMidi.enable() try, success=pending');
    await midiWrapper.enable({ sysex: true });
    info('[useWebMidi] initialize step: WebMidi.enable() try, success=Y');
  } catch (thrown) {
    enableError = thrown instanceof Error ? thrown : new Error(String(thrown));
    sessionLog(
      'warn',
      `[useWebMidi] initialize step: WebMidi.enable() try, success=N message=${enableError.message}`,
    );
    console.error('[useWebMidi] WebMidi.enable() threw error:', enableError.message);
  }
  await sleep(100);
  info(
    `[useWebMidi] initialize step: post-enable check, WebMidi.enabled=${midiWrapper.enabled} ${portCounts()}`,
  );
  if (midiWrapper.enabled) {
    info(`[useWebMidi] initialize: enabled=true ${portCounts()}`);
    return;
  }
  if (!enableError) {
    sessionLog(
      'error',
      '[useWebMidi] initialize step: final result, success=N WebMidi reports not-enabled with no error',
    );
    throw new Error('WebMidi failed to enable');
  }
  info('[useWebMidi] initialize step: native API fallback, calling navigator.requestMIDIAccess()');
  try {
    const request = pageRequestMidiAccess();
    if (!request) throw new Error('The Web MIDI API is not available in this page.');
    const access = await request();
    info(`[useWebMidi] initialize step: native API fallback, success=Y ${countRaw(access)}`);
    if ([...access.inputs.values()].length + [...access.outputs.values()].length > 0) {
      await sleep(200);
      try {
        await midiWrapper.enable({ sysex: true });
      } catch {
        // The check below decides; the original failure is reported otherwise.
      }
      if (midiWrapper.enabled) {
        info(
          `[useWebMidi] initialize step: final result, success=Y ${portCounts()} (native fallback)`,
        );
        return;
      }
    }
  } catch (fallbackError) {
    sessionLog(
      'warn',
      `[useWebMidi] initialize step: native API fallback, success=N message=${messageOf(fallbackError)}`,
    );
  }
  sessionLog(
    'error',
    '[useWebMidi] initialize step: final result, success=N rethrowing original enable error',
  );
  throw enableError;
}

/**
 * Turns the wrapper off and on again over a fresh access, then `register`s the listeners
 * anew (also when that failed: the poll still watches the ports).
 */
export async function reenumerateMidi(register: () => void): Promise<void> {
  sessionLog('warn', '[useWebMidi] refreshDevices: starting heavy re-enum (disable+enable)');
  try {
    await midiWrapper.disable();
    info('[useWebMidi] refreshDevices: disable returned, re-enable starting');
    try {
      const request = pageRequestMidiAccess();
      if (!request) throw new Error('The Web MIDI API is not available in this page.');
      const fresh = await request({ sysex: true });
      info(
        `[useWebMidi] refreshDevices: fresh navigator.requestMIDIAccess returned, ${countRaw(fresh)}`,
      );
    } catch (error) {
      sessionLog(
        'warn',
        `[useWebMidi] refreshDevices: fresh navigator.requestMIDIAccess failed: ${messageOf(error)} (continuing to WebMidi.enable())`,
      );
    }
    await sleep(50);
    await midiWrapper.enable({ sysex: true });
    info(`[useWebMidi] refreshDevices: re-enable returned, success=Y ${portCounts()}`);
    register();
    info('[useWebMidi] refreshDevices: listeners re-registered');
  } catch (error) {
    sessionLog(
      'error',
      `[useWebMidi] refreshDevices: re-enable returned, success=N message=${messageOf(error)}`,
    );
    try {
      register();
    } catch {
      // Best effort: the poll still watches the ports.
    }
    info('[useWebMidi] refreshDevices: listeners re-registered after error (best-effort)');
  }
}
