// The start-up offer of every tool's saved work: each session found, what recovering brings
// back, and the sessions that cannot be restored with what is wrong with them.
import { Alert, Box, Button, Checkbox, Group, List, Modal, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import type { RecoverableTool, SessionSummary } from '../../core/registry';
import { summariseSession } from './recovery';
import {
  SESSION_TOOL_NAMES,
  type DamagedSession,
  type SessionFinding,
} from '../../core/sessions/sessionRecord';
import type { RecoverableSession, SessionType } from '../../core/sessions/sessionStore';
import { formatTimeAgo } from '../../core/sessions/sessionStore';

function Row({ label, value }: { label: string; value: string }) {
  return (
    <Group gap="xs">
      <Text fw={600} size="sm">
        {label}
      </Text>
      <Text size="sm">{value}</Text>
    </Group>
  );
}

function SessionCard({
  session,
  summary,
  choice,
}: {
  session: RecoverableSession;
  summary: SessionSummary;
  /** Several sessions: whether this one is to be recovered, and how to change it. */
  choice: { checked: boolean; onChange(checked: boolean): void } | null;
}) {
  const { updatedAt, lastAction } = session.metadata;
  return (
    <Box
      p="sm"
      style={{ border: '1px solid var(--mantine-color-default-border)', borderRadius: 6 }}
      data-testid={`recover-${session.metadata.type}`}
    >
      <Stack gap={6}>
        {choice ? (
          // the box names the session: its type need not be said again below it
          <Checkbox
            label={summary.kind}
            aria-label={`Recover the ${summary.kind} session`}
            checked={choice.checked}
            onChange={(e) => choice.onChange(e.currentTarget.checked)}
            fw={600}
          />
        ) : (
          <Row label="Session Type:" value={summary.kind} />
        )}
        <Row label="Items:" value={summary.items} />
        <Row label="Last Updated:" value={formatTimeAgo(updatedAt)} />
        {lastAction && <Row label="Last Action:" value={lastAction} />}
        <Text size="sm" fw={600}>
          Recovering will restore:
        </Text>
        <List size="sm">
          {summary.restores.map((item) => (
            <List.Item key={item}>{item}</List.Item>
          ))}
        </List>
      </Stack>
    </Box>
  );
}

function DamagedCard({ damaged }: { damaged: DamagedSession }) {
  const when = damaged.updatedAt === null ? '' : `, saved ${formatTimeAgo(damaged.updatedAt)}`;
  return (
    <Alert
      color="red"
      title={`The ${SESSION_TOOL_NAMES[damaged.type]} session cannot be recovered`}
      data-testid={`damaged-${damaged.type}`}
    >
      <Text size="sm">
        {`Its saved work${when} does not read back whole, so none of it is restored: ${damaged.reason}`}
      </Text>
      <Text size="sm" mt={4}>
        It is removed when you close this dialog.
      </Text>
    </Alert>
  );
}

export function RecoverSessionDialog({
  findings,
  tools,
  onRecover,
  onDiscard,
}: {
  findings: readonly SessionFinding[];
  tools: Partial<Record<SessionType, RecoverableTool>>;
  /** The ids of the sessions to recover (the rest are discarded). */
  onRecover: (chosen: ReadonlySet<string>) => void;
  onDiscard: () => void;
}) {
  const whole = findings.flatMap((f) => (f.ok ? [f.session] : []));
  const damaged = findings.flatMap((f) => (f.ok ? [] : [f.damaged]));
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  if (findings.length === 0) return null;
  const several = whole.length > 1;
  const chosen = new Set(whole.map((s) => s.metadata.id).filter((id) => !unticked.has(id)));
  const title =
    whole.length === 0
      ? 'Saved Session Cannot Be Recovered'
      : several
        ? 'Recover Previous Sessions?'
        : 'Recover Previous Session?';
  const intro =
    whole.length === 0
      ? null
      : several
        ? `Incomplete sessions of ${whole.length} tools were found that can be recovered. Choose the ones to bring back; the others are discarded.`
        : 'An incomplete session was found that can be recovered.';
  return (
    <Modal
      opened
      onClose={() => undefined}
      title={title}
      centered
      withCloseButton={false}
      closeOnClickOutside={false}
      closeOnEscape={false}
    >
      <Stack gap="sm">
        {intro && <Text size="sm">{intro}</Text>}
        {whole.map((session) => (
          <SessionCard
            key={session.metadata.id}
            session={session}
            summary={summariseSession(session, tools[session.metadata.type])}
            choice={
              several
                ? {
                    checked: chosen.has(session.metadata.id),
                    onChange: (checked) =>
                      setUnticked((now) => {
                        const next = new Set(now);
                        if (checked) next.delete(session.metadata.id);
                        else next.add(session.metadata.id);
                        return next;
                      }),
                  }
                : null
            }
          />
        ))}
        {damaged.map((d) => (
          <DamagedCard key={`${d.type}-${d.id}`} damaged={d} />
        ))}
        <Group justify="flex-end">
          <Button
            color="red"
            variant="light"
            aria-label={several ? 'Discard previous sessions' : 'Discard previous session'}
            onClick={onDiscard}
          >
            Start Fresh
          </Button>
          {whole.length > 0 && (
            <Button
              aria-label={several ? 'Recover the chosen sessions' : 'Recover previous session'}
              disabled={chosen.size === 0}
              onClick={() => onRecover(chosen)}
            >
              {several ? 'Recover Sessions' : 'Recover Session'}
            </Button>
          )}
        </Group>
        <Text size="xs" c="dimmed">
          Sessions are automatically cleaned up after 7 days
        </Text>
      </Stack>
    </Modal>
  );
}
