// The start-up recovery offer: every tool's saved work found at one start, and what recovering
// or discarding it does.
import type { RecoverableTool, SessionSummary } from '../../core/registry';
import {
  SESSION_TOOL_NAMES,
  SessionRestoreError,
  type SessionFinding,
} from '../../core/sessions/sessionRecord';
import type { RecoverableSession, SessionType } from '../../core/sessions/sessionStore';

export const RECOVERY_ORDER: readonly SessionType[] = [
  'autosampler',
  'multisample',
  'batch_processor',
];

/** The page each tool's work comes back on. */
export const RECOVERY_PAGES: Readonly<Record<SessionType, string>> = {
  autosampler: '/auto-sampler',
  multisample: '/sample-editor',
  batch_processor: '/batch-processor',
};

const RESTORES: Record<SessionType, readonly string[]> = {
  autosampler: ['Recorded samples', 'Recording configuration', 'Progress state'],
  batch_processor: ['Loaded files', 'Sample edits', 'Processing settings'],
  multisample: ['Loaded files', 'Zone assignments', 'Processing settings'],
};

const count = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** The offer's words for a session: the tool's own when it gives them, else the shell's. */
export function summariseSession(
  session: RecoverableSession,
  tool: RecoverableTool | undefined,
): SessionSummary {
  const own = tool?.summarise?.(session);
  if (own) return own;
  const { type, itemCount } = session.metadata;
  return {
    kind: SESSION_TOOL_NAMES[type],
    items: count(itemCount, type === 'autosampler' ? 'sample' : 'file'),
    restores: RESTORES[type],
  };
}

type Tools = Partial<Record<SessionType, RecoverableTool>>;

/**
 * Asks every tool in order and answers what each found, whole or damaged. A tool whose page is
 * hidden is not asked (its work waits until the page is back); one that cannot answer offers
 * nothing.
 */
export async function findRecoverableSessions(
  tools: Tools,
  isHidden: (path: string) => boolean = () => false,
): Promise<SessionFinding[]> {
  const found: SessionFinding[] = [];
  for (const type of RECOVERY_ORDER) {
    const tool = tools[type];
    if (!tool || isHidden(RECOVERY_PAGES[type])) continue;
    try {
      const finding = await tool.checkForRecoverableSession();
      if (finding) found.push(finding);
    } catch (error) {
      console.error(
        `[Recovery] The ${SESSION_TOOL_NAMES[type]} could not look for saved work:`,
        error,
      );
    }
  }
  return found;
}

export interface RecoveryActions {
  tools: Tools;
  navigate(path: string): void;
  deleteSession(id: string): Promise<void>;
}

export interface RecoveryOutcome {
  /** The sessions restored, in the order they were. */
  recovered: RecoverableSession[];
  /** The sessions found damaged while they were restored: nothing of them was restored. */
  failed: { type: SessionType; reason: string }[];
}

const idOf = (finding: SessionFinding) =>
  finding.ok ? finding.session.metadata.id : finding.damaged.id;

/**
 * Hands each chosen session to its tool, then opens the page of the first restored; every
 * session found is then deleted (chosen or not, whole or damaged), so none is offered twice.
 */
export async function recoverSessions(
  findings: readonly SessionFinding[],
  chosen: ReadonlySet<string>,
  a: RecoveryActions,
): Promise<RecoveryOutcome> {
  const outcome: RecoveryOutcome = { recovered: [], failed: [] };
  for (const finding of findings) {
    if (!finding.ok || !chosen.has(finding.session.metadata.id)) continue;
    const { session } = finding;
    const type = session.metadata.type;
    try {
      await a.tools[type]?.recoverSession(session);
      outcome.recovered.push(session);
    } catch (error) {
      const reason =
        error instanceof SessionRestoreError
          ? error.reason
          : `It could not be restored (${error instanceof Error ? error.message : String(error)}).`;
      outcome.failed.push({ type, reason });
    }
  }
  const first = outcome.recovered[0];
  if (first) a.navigate(RECOVERY_PAGES[first.metadata.type]);
  await discardSessions(findings, a.deleteSession);
  return outcome;
}

/** Deletes every session found ("Start Fresh", and the end of a recovery). */
export async function discardSessions(
  findings: readonly SessionFinding[],
  deleteSession: (id: string) => Promise<void>,
): Promise<void> {
  for (const finding of findings) {
    const id = idOf(finding);
    if (id) await deleteSession(id).catch(() => undefined);
  }
}
