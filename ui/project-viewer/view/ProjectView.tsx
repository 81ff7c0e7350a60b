// One project's page body: header with the save action, the accuracy note, and the
// Pad View and Timeline tabs.
import { Button, Group, Stack, Tabs, Text, Title, Tooltip } from '@mantine/core';
import { useCallback, useMemo, useState } from 'react';
import { appAnalytics, useNarrowLayout } from '../../core';
import type { GroupLetter, ProjectModel } from '../../project-codec';
import { AbletonExportDialog } from '../exports/live/AbletonExportDialog';
import { MidiExportDialog, type MidiPreselection } from '../exports/midi/MidiExportDialog';
import { exportSceneCount } from '../exports/sceneChoices';
import { createChoiceMemory, StemExportDialog } from '../exports/stems/StemExportDialog';
import type { PreselectedPad } from '../exports/stems/stemExportPlan';
import { buildStemExportSource } from '../exports/stems/stemSource';
import type { PadLane } from '../model/timelineEvents';
import { cachedSounds } from './soundSources';
import { isFreeRunningLiveProject, normalizeViewerScenes } from '../model/viewerScenes';
import { PadView } from './PadView';
import { TimelineView } from './TimelineView';
import { type ViewerTab, viewerMemory } from './viewerMemory';

export const SAVE_HELP =
  'Save this project to your local library for unlimited storage and organisation. You can store as many projects as you want and push them back to your device later.';

export const MIDI_HELP =
  'Export pads as individual MIDI files bundled in a ZIP archive for use in DAWs.  Choose full project or select specific pads.';
export const STEMS_HELP =
  'Render each group as a separate WAV file.  Choose dry or wet, scene range, sample rate and bit depth.';

type OpenDialog =
  | { kind: 'midi'; preselection: MidiPreselection | null; scene: number | null }
  | { kind: 'stems'; group: GroupLetter | null; pad: PreselectedPad | null; scene: number | null }
  | { kind: 'ableton' }
  | null;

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
  // The stem dialog's choices last while the timeline stays open.
  const [stemMemory] = useState(createChoiceMemory);
  const setTab = (next: ViewerTab) => {
    if (next !== 'timeline') stemMemory.set(null);
    viewerMemory.setTab(next);
    setTabState(next);
  };
  const openScene = (index: number) => {
    setSceneToOpen(index);
    setTab('timeline');
  };
  const sceneOpened = useCallback(() => setSceneToOpen(null), []);

  // Exports
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [padLanes, setPadLanes] = useState<Record<GroupLetter, PadLane[]> | null>(null);
  const exportScenes = useMemo(() => exportSceneCount(shown.scenes), [shown]);
  const projectName = project.name || 'Untitled Project';
  const dialogKind = dialog?.kind ?? null;
  // The cache is read when a dialog opens, so sounds loaded since are included.
  const sounds = useMemo(() => (dialogKind ? cachedSounds() : null), [dialogKind]);
  const stemSource = useMemo(
    () =>
      sounds && dialogKind === 'stems' ? buildStemExportSource(shown, sounds, modelName) : null,
    [sounds, dialogKind, shown, modelName],
  );
  const openMidi = (group: GroupLetter | null, padIndex: number, scene: number | null) => {
    setTab('timeline');
    setDialog({
      kind: 'midi',
      preselection: group ? { group, padIndex } : null,
      scene: scene === null ? null : scene + 1,
    });
  };
  const openStems = (
    group: GroupLetter | null,
    pad: { padIndex: number } | null,
    scene: number | null,
  ) => {
    setTab('timeline');
    const record =
      group && pad ? shown.groups[group].find((p) => p.padNumber === pad.padIndex + 1) : null;
    setDialog({
      kind: 'stems',
      group,
      pad: group && pad ? { group, padIndex: pad.padIndex, soundName: record?.soundName } : null,
      scene: scene === null ? null : scene + 1,
    });
  };
  const closeDialog = () => setDialog(null);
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
        <Group gap="xs">
          <Tooltip label={SAVE_HELP} multiline w={320}>
            <Button
              onClick={onSave ?? undefined}
              disabled={!onSave}
              data-tour="project-viewer.save"
            >
              {narrow ? 'Save' : 'Save to Library'}
            </Button>
          </Tooltip>
          <Tooltip label={MIDI_HELP} multiline w={320}>
            <Button variant="default" onClick={() => openMidi(null, -1, null)}>
              {narrow ? 'MIDI' : 'Export MIDI'}
            </Button>
          </Tooltip>
          <Tooltip label={STEMS_HELP} multiline w={320}>
            <Button variant="default" onClick={() => openStems(null, null, null)}>
              {narrow ? 'Stems' : 'Export Stems'}
            </Button>
          </Tooltip>
          <Button variant="default" onClick={() => setDialog({ kind: 'ableton' })}>
            {narrow ? 'Ableton' : 'Export to Ableton'}
          </Button>
        </Group>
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
            onPadLanes={setPadLanes}
            onExportMidi={(group, padIndex, scene) => openMidi(group, padIndex, scene)}
            onExportWav={(group, pad, scene) => openStems(group, pad, scene)}
          />
        </Tabs.Panel>
      </Tabs>
      <MidiExportDialog
        opened={dialog?.kind === 'midi'}
        onClose={closeDialog}
        project={shown}
        projectName={projectName}
        padLanes={padLanes}
        preselection={dialog?.kind === 'midi' ? dialog.preselection : null}
        preselectedScene={dialog?.kind === 'midi' ? dialog.scene : null}
        sceneCount={exportScenes}
        onExported={() => void appAnalytics.trackMidiExported()}
      />
      {stemSource && dialog?.kind === 'stems' && (
        <StemExportDialog
          opened
          memory={stemMemory}
          onClose={closeDialog}
          source={stemSource}
          sceneCount={exportScenes}
          projectName={project.name}
          preselectedGroup={dialog.group}
          preselectedPad={dialog.pad}
          preselectedScene={dialog.scene}
        />
      )}
      {sounds && (
        <AbletonExportDialog
          opened={dialog?.kind === 'ableton'}
          onClose={closeDialog}
          project={shown}
          sceneCount={exportScenes}
          sounds={sounds}
          modelName={modelName}
        />
      )}
    </Stack>
  );
}
