// Levers a test pulls to make the emulated device misbehave in one precise way.

export interface DecodedRequest {
  command: number;
  /** The file sub-command (first argument byte), when the command is the file command. */
  sub?: number;
  /** The phase or operation byte that follows the sub-command, where the command has one. */
  phase?: number;
  /** The block number of a numbered data frame: upload chunk, download page, metadata page. */
  index?: number;
  /** The file or folder a file request names: upload start, download start, delete, metadata. */
  fileId?: number;
  counter: number;
}

export type FaultAction =
  /** No reply at all; the request is lost before the device acts on it. */
  | { kind: 'drop' }
  /** The device acts and answers, but only after this many milliseconds. */
  | { kind: 'delay'; ms: number }
  /** The device refuses with this status and text, changing nothing. */
  | { kind: 'refuse'; status: number; text?: string }
  /**
   * The device vanishes from the MIDI ports before answering; with `afterActing` it first carries
   * the request out, so only its answer is lost (a cable pulled while a delete was under way).
   */
  | { kind: 'disconnect'; afterActing?: boolean }
  /** The device answers with the previous request's counter. */
  | { kind: 'staleCounter' }
  /** The device answers under another System Exclusive device id. */
  | { kind: 'wrongDeviceId' }
  /**
   * On a download start: the transfer that follows carries the file with one bit flipped (bit
   * `bit` of byte `byte`, by default the lowest bit of the middle byte), a line error the
   * protocol does not catch. The file on the device stays as it is.
   */
  | { kind: 'flipBit'; byte?: number; bit?: number };

export type RequestMatcher =
  | Partial<Pick<DecodedRequest, 'command' | 'sub' | 'phase' | 'index' | 'fileId'>>
  | ((request: DecodedRequest) => boolean);

export interface FaultRule {
  when: RequestMatcher;
  action: FaultAction;
  /** Matching requests to let through untouched before the fault fires (default 0). */
  after?: number;
  /** How many times the fault fires (default 1; Infinity for always). */
  times?: number;
}

interface ArmedRule {
  rule: FaultRule;
  skip: number;
  left: number;
}

function matches(matcher: RequestMatcher, request: DecodedRequest): boolean {
  if (typeof matcher === 'function') return matcher(request);
  return (
    (matcher.command === undefined || matcher.command === request.command) &&
    (matcher.sub === undefined || matcher.sub === request.sub) &&
    (matcher.phase === undefined || matcher.phase === request.phase) &&
    (matcher.index === undefined || matcher.index === request.index) &&
    (matcher.fileId === undefined || matcher.fileId === request.fileId)
  );
}

export class FaultPlan {
  private readonly rules: ArmedRule[] = [];

  add(rule: FaultRule): void {
    this.rules.push({ rule, skip: rule.after ?? 0, left: rule.times ?? 1 });
  }

  clear(): void {
    this.rules.length = 0;
  }

  /** The action to apply to this request, consuming one firing of the first matching rule. */
  take(request: DecodedRequest): FaultAction | null {
    for (const armed of this.rules) {
      if (armed.left <= 0 || !matches(armed.rule.when, request)) continue;
      if (armed.skip > 0) {
        armed.skip--;
        continue;
      }
      armed.left--;
      return armed.rule.action;
    }
    return null;
  }
}

/** A download start of file `fileId`: the request a `flipBit` fault fires on. */
const downloadStart = (fileId: number) => ({ command: 5, sub: 3, phase: 0, fileId });

/**
 * The rule that sends the next `times` downloads of file `fileId` with one bit flipped (the
 * lowest bit of the middle byte unless `where` says otherwise); Infinity for every download.
 */
export function flipDownloads(
  fileId: number,
  times: number,
  where: { byte?: number; bit?: number } = {},
): FaultRule {
  return { when: downloadStart(fileId), action: { kind: 'flipBit', ...where }, times };
}

/** How many downloads of file `fileId` the device was asked to start. */
export function downloadsOf(requests: readonly DecodedRequest[], fileId: number): number {
  const start = downloadStart(fileId);
  return requests.filter(
    (r) =>
      r.command === start.command &&
      r.sub === start.sub &&
      r.phase === start.phase &&
      r.fileId === fileId,
  ).length;
}

/**
 * The requests that would change what the device holds: upload starts, deletes and metadata
 * writes (simple, or the start of a paged one).
 */
export function writesOf(requests: readonly DecodedRequest[]): DecodedRequest[] {
  return requests.filter(
    (r) =>
      r.command === 5 &&
      ((r.sub === 2 && r.phase === 0) ||
        r.sub === 6 ||
        (r.sub === 7 && (r.phase === 1 || (r.phase === 4 && r.index === undefined)))),
  );
}
