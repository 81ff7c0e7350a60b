// Tempo, active scenes and pattern details beside the pad grid.
import { Anchor, Card, Stack, Table, Text, UnstyledButton } from '@mantine/core';
import { useState } from 'react';
import { GROUP_LETTERS, normalizeProjectBpm, type ProjectModel } from '../../project-codec';
import { activeScenes, firstSceneUsing, patternDetails } from './overviewModel';

const LISTED_PATTERNS = 20;

export function ProjectOverview({
  project,
  onOpenScene,
}: {
  project: ProjectModel;
  onOpenScene(index: number): void;
}) {
  const [showAll, setShowAll] = useState(false);
  const scenes = activeScenes(project);
  const patterns = patternDetails(project);
  const listed = showAll ? patterns : patterns.slice(0, LISTED_PATTERNS);
  const rest = patterns.length - listed.length;
  return (
    <Card withBorder padding="sm" style={{ minWidth: 260, flex: 1 }} data-testid="project-overview">
      <Stack gap="xs">
        <Text size="sm">
          <b>Tempo:</b> {normalizeProjectBpm(project.settings.bpm).toFixed(1)} BPM
        </Text>
        <Text size="sm">
          <b>Patterns:</b> {patterns.length}
        </Text>
        <Text size="sm" fw={700}>
          Active Scenes ({scenes.length})
        </Text>
        {scenes.length === 0 ? (
          <Text size="sm" c="dimmed">
            No active scenes
          </Text>
        ) : (
          <Table striped highlightOnHover withTableBorder verticalSpacing={2} fz="xs">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>#</Table.Th>
                {GROUP_LETTERS.map((g) => (
                  <Table.Th key={g}>{g.toUpperCase()}</Table.Th>
                ))}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {scenes.map((scene) => (
                <Table.Tr
                  key={scene.sceneIndex}
                  onClick={() => onOpenScene(scene.sceneIndex)}
                  style={{ cursor: 'pointer' }}
                  tabIndex={0}
                  aria-label={`Open scene ${scene.sceneIndex + 1} in the timeline`}
                  onKeyDown={(e) => e.key === 'Enter' && onOpenScene(scene.sceneIndex)}
                >
                  <Table.Td>{scene.sceneIndex + 1}</Table.Td>
                  {GROUP_LETTERS.map((g) => {
                    const cell = scene.cells[g];
                    return (
                      <Table.Td key={g} c={cell.label && !cell.hasEvents ? 'dimmed' : undefined}>
                        {cell.label ?? '-'}
                      </Table.Td>
                    );
                  })}
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )}
        {patterns.length > 0 && (
          <>
            <Text size="sm" fw={700}>
              Pattern Details
            </Text>
            {listed.map((pattern) => (
              <UnstyledButton
                key={pattern.name}
                onClick={() => {
                  const scene = firstSceneUsing(project, pattern.name);
                  if (scene !== null) onOpenScene(scene);
                }}
              >
                <Text size="xs">
                  <b>{pattern.name}</b> {pattern.events} events · {pattern.bars}{' '}
                  {pattern.bars === 1 ? 'bar' : 'bars'}
                </Text>
              </UnstyledButton>
            ))}
            {rest > 0 && (
              <Anchor component="button" size="xs" onClick={() => setShowAll(true)}>
                Show {rest} more {rest === 1 ? 'pattern' : 'patterns'}
              </Anchor>
            )}
          </>
        )}
      </Stack>
    </Card>
  );
}
