// One project's page body: header with the save action, the accuracy note, and the
// Pad View and Timeline tabs.
import { Button, Group, Stack, Tabs, Text, Title, Tooltip } from '@mantine/core';
import { useCallback, useMemo, useState } from 'react';
import { useNarrowLayout } from '../../core';
import type { ProjectModel } from '../../projects';
import { isFreeRunningLiveProject, normalizeViewerScenes } from '../model/viewerScenes';
import { PadView } from './PadView';
import { TimelineView } from './TimelineView';
import { type ViewerTab, viewerMemory } from './viewerMemory';

export const SAVE_HELP =
  'Save this project to your local library for unlimited storage and organisation. You can store as many projects as you want and push them back to your device later.';

export function ProjectView({
  project,
  onSave,
  modelName,
}: {
  project: ProjectModel;
  onSave: (() => void) | null;
  modelName: string;
}) {
  const narrow = useNarrowLayout();
  const [tab, setTabState] = useState<ViewerTab>(viewerMemory.tab());
  const [sceneToOpen, setSceneToOpen] = useState<number | null>(null);
  const shown = useMemo(() => normalizeViewerScenes(project), [project]);
  const freeRunning = useMemo(() => isFreeRunningLiveProject(project), [project]);
  const setTab = (next: ViewerTab) => {
    viewerMemory.setTab(next);
    setTabState(next);
  };
  const openScene = (index: number) => {
    setSceneToOpen(index);
    setTab('timeline');
  };
  const sceneOpened = useCallback(() => setSceneToOpen(null), []);
  return (
    <Stack gap="sm">
      <Group justify="space-between" wrap="wrap">
        <div>
          <Title order={2} size="h3">
            {project.name || 'Untitled Project'}
          </Title>
          <Text size="sm" c="dimmed">
            {modelName}
          </Text>
        </div>
        <Tooltip label={SAVE_HELP} multiline w={320}>
          <Button onClick={onSave ?? undefined} disabled={!onSave} data-tour="project-viewer.save">
            {narrow ? 'Save' : 'Save to Library'}
          </Button>
        </Tooltip>
      </Group>
      <Text size="sm" c="dimmed">
        For preview purposes only. Audio playback may not be accurate to how it sounds on the actual
        hardware.
      </Text>
      <Tabs
        value={tab}
        onChange={(value) => setTab(value === 'timeline' ? 'timeline' : 'pads')}
        keepMounted={false}
      >
        <Tabs.List data-tour="project-viewer.tabs">
          <Tabs.Tab value="pads">Pad View</Tabs.Tab>
          <Tabs.Tab value="timeline">Timeline</Tabs.Tab>
        </Tabs.List>
        <Tabs.Panel value="pads" pt="sm">
          <PadView project={shown} onOpenScene={openScene} />
        </Tabs.Panel>
        <Tabs.Panel value="timeline" pt="sm">
          <TimelineView
            project={shown}
            freeRunning={freeRunning}
            modelName={modelName}
            sceneToOpen={sceneToOpen}
            onSceneOpened={sceneOpened}
          />
        </Tabs.Panel>
      </Tabs>
    </Stack>
  );
}
