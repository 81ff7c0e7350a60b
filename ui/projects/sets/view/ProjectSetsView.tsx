// The Project Sets screen: the sets on the left; the chosen set's members, adding, backing up
// and loading on the right.
import {
  ActionIcon,
  Alert,
  Badge,
  Button,
  Card,
  Grid,
  Group,
  MultiSelect,
  Stack,
  Text,
  Title,
  Tooltip,
} from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { LineIcon } from '../../../core';
import { modelBadgeColor, type DeviceModelId } from '../../../device';
import type { LibraryProjectMetadata } from '../../../library';
import { ExplainedButton } from '../../view/ExplainedButton';
import { recordModel } from '../../view/libraryListing';
import { MAX_SET_PROJECTS, type ProjectSet } from '../projectSetStore';
import { foreignModels, modelList, setModels } from '../setTexts';
import {
  CaptureDialog,
  DeleteSetDialog,
  LoadSetDialog,
  NewSetDialog,
  RenameSetDialog,
} from './SetDialogs';
import type { ProjectSetsState } from './useProjectSets';

export interface ProjectSetsViewProps {
  state: ProjectSetsState;
  projects: ReadonlyMap<string, LibraryProjectMetadata>;
  connected: boolean;
  connectedModel: DeviceModelId | null;
  isDesktop: boolean;
  /** What the page says about the library it read (a damaged record, a failed read), shown
   * under the title where the page's content starts. */
  notices?: ReactNode;
}

const TRASH = 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6';
const PENCIL = 'M4 20h4L19 9l-4-4L4 16v4zM13 7l4 4';

type Dialog = 'new' | 'rename' | 'delete' | 'capture' | 'load' | null;

function ModelBadge({ models }: { models: DeviceModelId[] }) {
  if (models.length > 1) {
    return (
      <Tooltip label="This set mixes projects from different devices. A set can only load onto one device type.">
        <Badge color="orange" size="sm">
          Mixed devices
        </Badge>
      </Tooltip>
    );
  }
  if (models.length === 1) {
    return (
      <Badge color={modelBadgeColor(models[0])} size="sm">
        {models[0]}
      </Badge>
    );
  }
  return null;
}

function SetCard(props: {
  set: ProjectSet;
  models: DeviceModelId[];
  active: boolean;
  onSelect(): void;
}) {
  const { set } = props;
  return (
    <Card
      withBorder
      padding="sm"
      role="button"
      tabIndex={0}
      aria-pressed={props.active}
      style={{
        cursor: 'pointer',
        borderColor: props.active ? 'var(--mantine-primary-color-filled)' : undefined,
      }}
      onClick={props.onSelect}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          props.onSelect();
        }
      }}
    >
      <Group justify="space-between" wrap="nowrap">
        <div>
          <Text fw={600}>{set.name}</Text>
          <Text size="xs" c="dimmed">
            Created{' '}
            {new Date(set.createdAt).toLocaleDateString(undefined, {
              year: 'numeric',
              month: 'short',
              day: 'numeric',
            })}
          </Text>
        </div>
        {/* The long set name wraps; the badge keeps its full width. */}
        <Stack gap={4} align="flex-end" style={{ flexShrink: 0 }}>
          <ModelBadge models={props.models} />
          <Text size="xs">
            {set.projectIds.length}/{MAX_SET_PROJECTS}
          </Text>
        </Stack>
      </Group>
    </Card>
  );
}

export function ProjectSetsView({
  state,
  projects,
  connected,
  connectedModel,
  isDesktop,
  notices,
}: ProjectSetsViewProps) {
  const [dialog, setDialog] = useState<Dialog>(null);
  const [toAdd, setToAdd] = useState<string[]>([]);
  // The set's actions tell their own failures; a dialog closes once its action is done.
  const closeWhenDone = (work: Promise<boolean>) =>
    void work.then((done) => done && setDialog(null));
  const set = state.selected;
  const models = set ? setModels(set.projectIds, projects) : [];
  const foreign = foreignModels(models, connectedModel);
  const mismatch =
    foreign.length > 0 && connectedModel
      ? `This set contains ${modelList(foreign)} projects but the connected device is an ${connectedModel}, so it cannot be loaded. Connect the matching device to continue.`
      : null;
  const free = set ? MAX_SET_PROJECTS - set.projectIds.length : 0;
  const addable = set
    ? [...projects.values()]
        .filter((p) => !set.projectIds.includes(p.id))
        .map((p) => {
          const model = recordModel(p);
          return { value: p.id, label: model ? `${p.name} (${model})` : p.name };
        })
    : [];
  const loadBlock = !connected
    ? 'Connect your device to load a set.'
    : set && set.projectIds.length === 0
      ? 'Add at least one project before loading.'
      : foreign.length > 0
        ? `This set contains ${modelList(foreign)} projects, but the connected device is an ${connectedModel}.`
        : null;

  return (
    <Stack p="md">
      <Title order={1} size="h2">
        Project Sets
      </Title>
      {notices}
      <Grid>
        <Grid.Col span={{ base: 12, md: 4 }}>
          <Stack>
            <Group justify="space-between">
              <Title order={2} size="h3">
                Sets
              </Title>
              <Group gap="xs">
                <ExplainedButton
                  size="xs"
                  variant="default"
                  tour="project-sets.capture"
                  reason={
                    connected ? null : 'Connect your device to capture its projects as a set.'
                  }
                  onClick={() => setDialog('capture')}
                >
                  Capture Device
                </ExplainedButton>
                <Button size="xs" onClick={() => setDialog('new')} data-tour="project-sets.new">
                  New Set
                </Button>
              </Group>
            </Group>
            {state.loaded && state.sets.length === 0 && (
              <Text size="sm" c="dimmed">
                No sets yet. Create one to group projects into a gig-ready device load.
              </Text>
            )}
            {state.sets.map((s) => (
              <SetCard
                key={s.id}
                set={s}
                models={setModels(s.projectIds, projects)}
                active={s.id === state.selectedId}
                onSelect={() => state.select(s.id)}
              />
            ))}
          </Stack>
        </Grid.Col>
        <Grid.Col span={{ base: 12, md: 8 }}>
          {!set ? (
            <Text c="dimmed" p="xl" ta="center">
              {state.sets.length === 0
                ? 'Create a set to get started.'
                : 'Select a set to view and edit its projects.'}
            </Text>
          ) : (
            <Stack>
              <Group justify="space-between">
                <Group gap="xs">
                  <Title order={2} size="h3">
                    {set.name}
                  </Title>
                  <ActionIcon
                    variant="subtle"
                    aria-label="Rename set"
                    onClick={() => setDialog('rename')}
                  >
                    <LineIcon d={PENCIL} />
                  </ActionIcon>
                  <ActionIcon
                    variant="subtle"
                    color="red"
                    aria-label="Delete set"
                    onClick={() => setDialog('delete')}
                  >
                    <LineIcon d={TRASH} />
                  </ActionIcon>
                  <ModelBadge models={models} />
                </Group>
                <Text size="sm">
                  {set.projectIds.length}/{MAX_SET_PROJECTS} projects
                </Text>
              </Group>
              <Text size="sm" c="dimmed">
                Projects load in this order, starting at slot P01.
              </Text>
              {models.length > 1 && (
                <Alert color="orange" title="Mixed device types">
                  This set contains projects from more than one device ({modelList(models)}). A set
                  can only load onto one device type, so remove the projects that do not match your
                  device.
                </Alert>
              )}
              {set.projectIds.length === 0 ? (
                <Text size="sm" c="dimmed">
                  This set is empty. Add projects below.
                </Text>
              ) : (
                <Stack gap={4}>
                  {set.projectIds.map((id, index) => {
                    const record = projects.get(id);
                    const model = record ? recordModel(record) : null;
                    const last = index === set.projectIds.length - 1;
                    return (
                      <Group key={id} justify="space-between" wrap="nowrap">
                        <Group gap="sm" wrap="nowrap">
                          <Badge variant="outline">P{String(index + 1).padStart(2, '0')}</Badge>
                          {record ? (
                            <Text size="sm">{record.name}</Text>
                          ) : (
                            <Text size="sm" c="red">
                              (missing)
                            </Text>
                          )}
                          {model && (
                            <Text size="xs" c="dimmed">
                              {model}
                            </Text>
                          )}
                        </Group>
                        <Group gap={2} wrap="nowrap">
                          {index > 0 && (
                            <ActionIcon
                              variant="subtle"
                              aria-label="Move up"
                              onClick={() => void state.moveMember(set, index, -1)}
                            >
                              ↑
                            </ActionIcon>
                          )}
                          {!last && (
                            <ActionIcon
                              variant="subtle"
                              aria-label="Move down"
                              onClick={() => void state.moveMember(set, index, 1)}
                            >
                              ↓
                            </ActionIcon>
                          )}
                          <ActionIcon
                            variant="subtle"
                            color="red"
                            aria-label="Remove from set"
                            onClick={() => void state.removeMember(set, index)}
                          >
                            ✕
                          </ActionIcon>
                        </Group>
                      </Group>
                    );
                  })}
                </Stack>
              )}
              <Group align="flex-end" data-tour="project-sets.add">
                <MultiSelect
                  label="Add projects"
                  placeholder={
                    free > 0
                      ? 'Search projects to add...'
                      : `Set is full (${MAX_SET_PROJECTS} projects)`
                  }
                  data={addable}
                  value={toAdd}
                  onChange={setToAdd}
                  maxValues={free}
                  disabled={free === 0}
                  searchable
                  style={{ flex: 1 }}
                />
                <Button
                  disabled={toAdd.length === 0}
                  onClick={() =>
                    void state.addMembers(set, toAdd).then((added) => added && setToAdd([]))
                  }
                >
                  Add
                </Button>
              </Group>
              <Group justify="flex-end" data-tour="project-sets.load">
                <Button
                  variant="default"
                  disabled={set.projectIds.length === 0}
                  onClick={() => void state.backUp(set.id)}
                >
                  Back up Set
                </Button>
                <ExplainedButton reason={loadBlock} onClick={() => setDialog('load')}>
                  Load to Device
                </ExplainedButton>
              </Group>
            </Stack>
          )}
        </Grid.Col>
      </Grid>

      {dialog === 'new' && (
        <NewSetDialog
          onClose={() => setDialog(null)}
          onCreate={(name) => closeWhenDone(state.create(name))}
        />
      )}
      {dialog === 'rename' && set && (
        <RenameSetDialog
          name={set.name}
          onClose={() => setDialog(null)}
          onRename={(name) => closeWhenDone(state.rename(set.id, name))}
        />
      )}
      {dialog === 'delete' && set && (
        <DeleteSetDialog
          onClose={() => setDialog(null)}
          onDelete={() => closeWhenDone(state.remove(set.id))}
        />
      )}
      {dialog === 'capture' && (
        <CaptureDialog
          busy={state.captureBusy}
          progress={state.captureProgress}
          onClose={() => setDialog(null)}
          onCapture={(name) => closeWhenDone(state.capture(name))}
        />
      )}
      {dialog === 'load' && set && (
        <LoadSetDialog
          setName={set.name}
          isDesktop={isDesktop}
          mismatch={mismatch}
          busy={state.loadBusy}
          phase={state.loadPhase}
          progress={state.loadProgress}
          question={state.soundQuestion}
          onClose={() => setDialog(null)}
          onLoad={(protection, snapshotName) =>
            closeWhenDone(state.load(set.id, protection, snapshotName))
          }
        />
      )}
    </Stack>
  );
}
