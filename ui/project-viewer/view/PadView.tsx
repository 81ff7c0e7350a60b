// The pads of one group on the device's grid, with previews, beside the project overview.
import { Badge, Box, Group, Stack, Text, Title, Tooltip, UnstyledButton } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { usePlayback } from '../../audio';
import { GROUP_LETTERS, type GroupLetter, type ProjectModel } from '../../project-codec';
import { ProjectPadGrid, getCachedPadSampleRate, loadPadSampleFromCache } from '../../waveform';
import { GROUP_COLOURS } from '../rows/rowLayout';
import { padTrim } from '../rows/inspectorRows';
import { ProjectOverview } from './ProjectOverview';

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function PadView({
  project,
  onOpenScene,
}: {
  project: ProjectModel;
  onOpenScene(index: number): void;
}) {
  const [group, setGroup] = useState<GroupLetter>('a');
  const player = usePlayback();
  const sounding = useRef<number | null>(null);
  const summary = project.groupSummaries.find((s) => s.group === group);

  const stop = useCallback(() => {
    player.stop();
    sounding.current = null;
  }, [player]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && stop();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [stop]);

  const playPad = async (soundId: number, startOffset: number, endOffset: number) => {
    if (sounding.current === soundId) {
      stop();
      return;
    }
    const buffer = await loadPadSampleFromCache(soundId);
    if (!buffer) return;
    const nativeRate = getCachedPadSampleRate(soundId) || 44100;
    const trim = padTrim({ startOffset, endOffset });
    sounding.current = soundId;
    await player.play(buffer, {
      startTime: trim ? trim.start / nativeRate : 0,
      duration: trim ? trim.length / nativeRate : undefined,
      onEnded: () => {
        if (sounding.current === soundId) sounding.current = null;
      },
    });
  };

  const hasContent = (g: GroupLetter) => project.groups[g].some((pad) => pad.soundId > 0);
  return (
    <Group align="flex-start" gap="lg" wrap="wrap">
      <Stack gap="sm" style={{ minWidth: 320 }}>
        <Group gap="xs">
          <Title order={3}>Group {group.toUpperCase()}</Title>
          <Text size="sm">{summary?.assignedPads ?? 0}/12 pads</Text>
          {summary && summary.padTypes.sample > 0 && (
            <Badge variant="default">{plural(summary.padTypes.sample, 'sample')}</Badge>
          )}
          {summary && summary.padTypes.loop > 0 && (
            <Badge variant="default">{plural(summary.padTypes.loop, 'loop')}</Badge>
          )}
          {summary && summary.padTypes.synth > 0 && (
            <Badge variant="default">{plural(summary.padTypes.synth, 'synth')}</Badge>
          )}
        </Group>
        <Group gap={6} role="group" aria-label="Groups">
          {GROUP_LETTERS.map((g) => (
            <Tooltip
              key={g}
              label={`Switch to Group ${g.toUpperCase()} group to view its pad assignments and sounds.`}
            >
              <UnstyledButton
                onClick={() => setGroup(g)}
                aria-pressed={g === group}
                aria-label={`Group ${g.toUpperCase()}`}
                style={{
                  padding: '4px 14px',
                  borderRadius: 4,
                  fontWeight: 700,
                  border: `2px solid ${g === group ? GROUP_COLOURS[g] : 'var(--mantine-color-default-border)'}`,
                  position: 'relative',
                }}
              >
                {g.toUpperCase()}
                {(g === group || hasContent(g)) && (
                  <Box
                    component="span"
                    aria-hidden
                    style={{
                      position: 'absolute',
                      top: 2,
                      right: 3,
                      width: 6,
                      height: 6,
                      borderRadius: 3,
                      background: GROUP_COLOURS[g],
                    }}
                  />
                )}
              </UnstyledButton>
            </Tooltip>
          ))}
        </Group>
        <ProjectPadGrid
          projectPads={project.groups}
          activeGroup={group}
          onPadPlay={(soundId, start, end) => void playPad(soundId, start, end)}
          onStopAll={stop}
          dataTour="project-viewer.pads"
        />
      </Stack>
      <ProjectOverview project={project} onOpenScene={onOpenScene} />
    </Group>
  );
}
