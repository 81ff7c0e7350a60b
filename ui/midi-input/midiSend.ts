// Notes and controller changes out of the page's MIDI outputs, one by id or all of them, and
// incoming notes delivered to a handler per channel.
import { isSessionLogVerbose, sessionLog } from '../core';
import { messageOf } from './midiDevices';
import { midiWrapper, type MidiWrapperOutput, type WrapperNoteEvent } from './midiWrapper';
import type { MidiNoteEvent } from './types';

const info = (message: string) => sessionLog('info', message);

/** Hears notes of every input, on one channel (1-16) or all; answers the call that stops it. */
export function listenToNotes(
  handler: (event: MidiNoteEvent) => void,
  channel?: number,
): () => void {
  const only = channel !== undefined && channel >= 1 && channel <= 16 ? channel : undefined;
  const listener = (event: WrapperNoteEvent) =>
    handler({
      type: event.type,
      note: event.note,
      velocity: event.velocity ?? 0,
      channel: channel ?? event.channel,
      timestamp: event.timestamp,
    });
  for (const input of midiWrapper.inputs) input.addNoteListener(listener, only);
  return () => {
    for (const input of midiWrapper.inputs) input.removeNoteListener(listener);
  };
}

/** Opens one output; false when it is not there or refuses. */
export async function openMidiOutput(outputId: string): Promise<boolean> {
  const output = midiWrapper.outputs.find((o) => o.id === outputId);
  if (!output) return false;
  try {
    await output.open();
    return true;
  } catch (error) {
    sessionLog('warn', `[useWebMidi] openOutput failed: ${messageOf(error)}`);
    return false;
  }
}

export const sendNoteOn = (note: number, velocity = 127, channel = 1, outputId?: string) =>
  sendToOutputs('sendNoteOn', outputId, `note=${note}`, (output) => {
    logSend('noteOn', note, velocity, channel, output);
    output.channels[channel].sendNoteOn(note, velocity);
  });

export const sendNoteOff = (note: number, velocity = 0, channel = 1, outputId?: string) =>
  sendToOutputs('sendNoteOff', outputId, `note=${note}`, (output) => {
    logSend('noteOff', note, velocity, channel, output);
    output.channels[channel].sendNoteOff(note, velocity);
  });

export const sendControlChange = (
  controller: number,
  value: number,
  channel = 1,
  outputId?: string,
) =>
  sendToOutputs('sendControlChange', outputId, `controller=${controller}`, (output) =>
    output.channels[channel].sendControlChange(controller, value),
  );

function logSend(
  kind: 'noteOn' | 'noteOff',
  note: number,
  velocity: number,
  channel: number,
  output: MidiWrapperOutput,
): void {
  if (!isSessionLogVerbose()) return;
  info(
    `[useWebMidi] ${kind} note=${note} velocity=${velocity} channel=${channel} outputId=${output.id}->${output.name}`,
  );
}

/** Sends to one output (by id) or to all; true when at least one send went through. */
function sendToOutputs(
  operation: 'sendNoteOn' | 'sendNoteOff' | 'sendControlChange',
  outputId: string | undefined,
  what: string,
  send: (output: MidiWrapperOutput) => void,
): boolean {
  let targets = midiWrapper.outputs;
  if (outputId !== undefined) {
    targets = targets.filter((output) => output.id === outputId);
    if (targets.length === 0) {
      const tail = operation === 'sendControlChange' ? '' : ' (device may have disconnected)';
      sessionLog(
        'warn',
        `[useWebMidi] ${operation}: target output not found id=${outputId} ${what}${tail}`,
      );
      return false;
    }
  }
  let sent = false;
  for (const output of targets) {
    try {
      send(output);
      sent = true;
    } catch (error) {
      if (operation !== 'sendControlChange')
        sessionLog('error', `[useWebMidi] ${operation} failed: ${messageOf(error)}`);
    }
  }
  return sent;
}
