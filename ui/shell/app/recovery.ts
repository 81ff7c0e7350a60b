// The start-up recovery offer: which stored session is offered, and what recovering it does.
import type { RecoverableSession, SessionType } from '../../core/sessions/sessionStore';
import type { RecoverableTool } from '../../core/registry';

export const RECOVERY_ORDER: readonly SessionType[] = [
  'autosampler',
  'multisample',
  'batch_processor',
];

type Tools = Partial<Record<SessionType, RecoverableTool>>;

// Asks the tools in order; the first session found is the one offered.
export async function findRecoverableSession(tools: Tools): Promise<RecoverableSession | null> {
  for (const type of RECOVERY_ORDER) {
    const tool = tools[type];
    if (!tool) continue;
    try {
      const found = await tool.checkForRecoverableSession();
      if (found) return found;
    } catch {
      // A tool that cannot answer offers nothing.
    }
  }
  return null;
}

export interface RecoveryActions {
  tools: Tools;
  isHidden(path: string): boolean;
  navigate(path: string): void;
  deleteSession(id: string): Promise<void>;
}

// Hands the session to its tool and opens the tool's page; the stored session is deleted
// whatever happens, so it is never offered twice.
export async function recoverSession(
  session: RecoverableSession,
  a: RecoveryActions,
): Promise<void> {
  const tool = a.tools[session.metadata.type];
  try {
    switch (session.metadata.type) {
      case 'autosampler':
        if (a.isHidden('/auto-sampler')) break;
        await tool?.recoverSession(session);
        a.navigate('/auto-sampler');
        break;
      case 'multisample':
        await tool?.recoverSession(session);
        a.navigate('/sample-editor');
        break;
      case 'batch_processor':
        void Promise.resolve(tool?.recoverSession(session)).catch(() => undefined);
        a.navigate('/batch-processor');
        break;
    }
  } finally {
    await a.deleteSession(session.metadata.id).catch(() => undefined);
  }
}
