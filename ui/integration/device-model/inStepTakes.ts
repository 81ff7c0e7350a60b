// Takes the musician records on the device while a step's own requests run: a hook before a
// random request of the step (the emulator's "before request #i"), into the slot that request or
// the step's last one names, or another slot of the window. Afterwards the request log tells
// whether the take met the one request no write can guard (the delete of its slot, or the
// closing chunk of an upload into it), and whether the program wrote the slot again after it.
import { beforeRequest, type DecodedRequest } from '../../testing/device-emulator';
import { FIRST_SLOT, LAST_SLOT, type World } from './modelRig';
import { randomSlot, recordTakeNow } from './modelSteps';

/** A take recorded inside a step: its slot, its checksum and the request it came before. */
export interface InStepTake {
  slot: number;
  crc: number;
  /** The index in the emulator's request log of the request it was recorded before. */
  at: number;
}

const inWindow = (slot: number | undefined): slot is number =>
  slot !== undefined && slot >= FIRST_SLOT && slot <= LAST_SLOT;

/**
 * Arms a take before request number `index` of those from now on; answers what it recorded,
 * once it ran, and disarms it.
 */
export function armInStepTake(world: World, index: number): { end(): InStepTake | null } {
  const { emulator } = world.session;
  const from = emulator.requests.length;
  let recorded: InStepTake | null = null;
  const hook = beforeRequest(emulator, index, (request) => {
    const at = emulator.requests.length - 1;
    const named = [...emulator.requests.slice(from, at + 1)]
      .reverse()
      .find((r) => inWindow(r.fileId));
    const slot =
      inWindow(request.fileId) && world.random() < 0.6
        ? request.fileId
        : named && world.random() < 0.6
          ? (named.fileId as number)
          : randomSlot(world);
    const crc = recordTakeNow(world, slot, `recorded into ${slot} inside a step`);
    recorded = { slot, crc, at };
  });
  return {
    end() {
      hook.disarm();
      return recorded;
    },
  };
}

const isUploadStart = (r: DecodedRequest) => r.command === 5 && r.sub === 2 && r.phase === 0;
const isUploadChunk = (r: DecodedRequest) => r.command === 5 && r.sub === 2 && r.phase === 1;

/**
 * Whether request `at` deleted the slot's sound or was the closing chunk of an upload into the
 * slot: the one request between the write's last look and the device's change.
 */
export function metDestructiveRequest(
  requests: readonly DecodedRequest[],
  at: number,
  slot: number,
): boolean {
  const request = requests[at];
  if (request.command === 5 && request.sub === 6) return request.fileId === slot;
  if (!isUploadChunk(request)) return false;
  let start = at - 1;
  while (start >= 0 && !isUploadStart(requests[start])) start--;
  if (start < 0 || requests[start].fileId !== slot) return false;
  for (let next = at + 1; next < requests.length && !isUploadStart(requests[next]); next++)
    if (isUploadChunk(requests[next])) return false;
  return true;
}

/** Whether the program wrote the slot (an upload into it, a delete of it) after request `at`. */
export function wroteSlotSince(
  requests: readonly DecodedRequest[],
  at: number,
  slot: number,
): boolean {
  return requests
    .slice(at)
    .some((r) => r.command === 5 && r.fileId === slot && (isUploadStart(r) || r.sub === 6));
}

/**
 * Whether a clearing read the slot's record in its survey after request `at` and then deleted
 * the slot: a take recorded before the clearing looked at its slot is among what it clears (the
 * read just before a delete is the delete's own, not the survey's).
 */
export function surveyedThenDeleted(
  requests: readonly DecodedRequest[],
  at: number,
  slot: number,
): boolean {
  const isRead = (r: DecodedRequest) => r.sub === 7 && r.phase === 2 && r.fileId === slot;
  const isDelete = (r: DecodedRequest | undefined) => r?.sub === 6 && r.fileId === slot;
  for (let r = at; r < requests.length; r++) {
    if (!isRead(requests[r])) continue;
    if (isDelete(requests[r + 1])) return false;
    return requests.slice(r + 1).some(isDelete);
  }
  return false;
}

/**
 * Whether the take came inside one of the program's writes of its slot: after the step read the
 * slot's record and before the next upload start or delete of it (the gap the write's last look
 * must cover).
 */
export function insideWrite(
  requests: readonly DecodedRequest[],
  from: number,
  take: InStepTake,
): boolean {
  const { slot, at } = take;
  const readBefore = requests
    .slice(from, at)
    .some((r) => r.sub === 7 && r.phase === 2 && r.fileId === slot);
  return readBefore && wroteSlotSince(requests, at, slot);
}

/**
 * The requests of a step (indices from `from`) that lay inside one of its writes of a slot:
 * after it read the slot's record and before it started an upload into it or deleted it.
 */
export function writeGaps(requests: readonly DecodedRequest[], from: number): number[] {
  const gaps = new Set<number>();
  const readAt = new Map<number, number>();
  for (let i = from; i < requests.length; i++) {
    const r = requests[i];
    if (r.fileId === undefined || r.command !== 5) continue;
    if (r.sub === 7 && r.phase === 2) {
      if (!readAt.has(r.fileId)) readAt.set(r.fileId, i);
    } else if (isUploadStart(r) || r.sub === 6) {
      const read = readAt.get(r.fileId);
      if (read !== undefined) for (let j = read + 1; j <= i; j++) gaps.add(j - from);
      readAt.delete(r.fileId);
    }
  }
  return [...gaps].sort((a, b) => a - b);
}

/** What the take met, for the run's log. */
export function describeTake(requests: readonly DecodedRequest[], take: InStepTake): string {
  const r = requests[take.at];
  return `a take recorded into ${take.slot} before request ${take.at} (command ${r.command}, sub ${r.sub ?? '-'}, phase ${r.phase ?? '-'}, file ${r.fileId ?? '-'})`;
}
