// How a saved session is read back: its metadata and the state of the tool that saved it, each
// through its schema (the tool declares its state's), so a record that does not fit is named as
// damage (which tool, which entry, what it holds) and never restored in part.
import * as z from 'zod';
import { checkRecord, RecordDamageError, type RecordFault } from '../outside/records';

export const SESSION_TYPES = ['autosampler', 'batch_processor', 'multisample'] as const;
export type SessionType = (typeof SESSION_TYPES)[number];

/** The tool a saved session belongs to, as the user knows it. */
export const SESSION_TOOL_NAMES: Readonly<Record<SessionType, string>> = {
  autosampler: 'Auto-Sampler',
  batch_processor: 'Batch Processor',
  multisample: 'Sample Editor',
};

export const sessionMetadataSchema = z.object({
  id: z.string().min(1, 'a session id'),
  type: z.enum(SESSION_TYPES),
  createdAt: z.number(),
  updatedAt: z.number(),
  lastAction: z.string(),
  itemCount: z.number().int().min(0, 'a count of 0 or more'),
  name: z.string().optional(),
  /** Keys of the audio records the state refers to. */
  audioKeys: z.array(z.string()).optional(),
});

export type SessionMetadata = z.infer<typeof sessionMetadataSchema>;

export interface RecoverableSession<S = Record<string, unknown>> {
  metadata: SessionMetadata;
  state: S;
}

/** The schema of one tool's saved sessions: the metadata of its type and its state. */
export function savedSessionSchema<S extends z.ZodType>(type: SessionType, state: S) {
  return z.object({
    metadata: sessionMetadataSchema.extend({ type: z.literal(type) }),
    state,
  });
}

/** What a saved session is called in a damage text: "the saved Batch Processor session". */
export const savedSessionName = (type: SessionType) =>
  `The saved ${SESSION_TOOL_NAMES[type]} session`;

/** A saved session that cannot be restored, and why. */
export interface DamagedSession {
  id: string;
  type: SessionType;
  /** When it was last saved, when its record says so. */
  updatedAt: number | null;
  /** What is wrong, in the words every reader uses. */
  reason: string;
}

/** What a tool found of its saved work: a session it can restore whole, or one it cannot. */
export type SessionFinding =
  { ok: true; session: RecoverableSession } | { ok: false; damaged: DamagedSession };

function damagedFinding(type: SessionType, raw: unknown, reason: string): SessionFinding {
  const metadata = (raw as { metadata?: { id?: unknown; updatedAt?: unknown } } | null)?.metadata;
  return {
    ok: false,
    damaged: {
      id: typeof metadata?.id === 'string' ? metadata.id : '',
      type,
      updatedAt: typeof metadata?.updatedAt === 'number' ? metadata.updatedAt : null,
      reason,
    },
  };
}

/** Reads a stored record of `type` through the tool's state schema. */
export function readSavedSession(
  type: SessionType,
  stateSchema: z.ZodType,
  raw: unknown,
): SessionFinding {
  const reading = checkRecord(savedSessionSchema(type, stateSchema), raw, savedSessionName(type));
  if (!reading.ok) return damagedFinding(type, raw, reading.damage.message);
  return { ok: true, session: reading.value as RecoverableSession };
}

/** The finding of a session that fits its schema but whose contents could not be brought back. */
export function sessionDamage(
  session: RecoverableSession,
  faults: readonly RecordFault[],
): SessionFinding {
  const type = session.metadata.type;
  return damagedFinding(
    type,
    session,
    new RecordDamageError(savedSessionName(type), faults).message,
  );
}

/** A restore that found the saved work damaged on the way: nothing of it was restored. */
export class SessionRestoreError extends Error {
  constructor(
    readonly type: SessionType,
    readonly reason: string,
  ) {
    super(reason);
    this.name = 'SessionRestoreError';
  }
}
