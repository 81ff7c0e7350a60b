// What the user is told after a recovery: the tools whose work came back beside the page now
// open, and every session that turned out damaged while it was restored.
import { notifications } from '@mantine/notifications';
import type { RecoverableTool } from '../../core/registry';
import { SESSION_TOOL_NAMES } from '../../core/sessions/sessionRecord';
import type { SessionType } from '../../core/sessions/sessionStore';
import { summariseSession, type RecoveryOutcome } from './recovery';

export function tellRecoveryOutcome(
  outcome: RecoveryOutcome,
  tools: Partial<Record<SessionType, RecoverableTool>>,
): void {
  // The first is on screen; the others came back on pages the user has not opened.
  const elsewhere = outcome.recovered.slice(1);
  if (elsewhere.length > 0)
    notifications.show({
      id: 'recovery-elsewhere',
      color: 'green',
      title: 'Also Recovered',
      message: elsewhere
        .map((s) => {
          const summary = summariseSession(s, tools[s.metadata.type]);
          return `${summary.kind}: ${summary.items}`;
        })
        .join('\n'),
      style: { whiteSpace: 'pre-line' },
    });
  for (const failed of outcome.failed)
    notifications.show({
      id: `recovery-failed-${failed.type}`,
      color: 'red',
      autoClose: false,
      title: `${SESSION_TOOL_NAMES[failed.type]} Session Not Restored`,
      message: `${failed.reason} Nothing of it was restored, and the saved session was removed.`,
    });
}
