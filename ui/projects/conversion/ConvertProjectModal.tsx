// "Convert for Another Device": previews a conversion of a library project and saves the
// result as a new library project, fetching sounds the record does not carry when the
// source device is connected.
import {
  Alert,
  Button,
  Checkbox,
  Group,
  List,
  Loader,
  Modal,
  Paper,
  Select,
  Stack,
  Text,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useMemo, useState } from 'react';
import {
  DEVICE_MODELS,
  resolveDeviceModel,
  SoundChecksumError,
  type DeviceConnectionApi,
  type DeviceModelId,
} from '../../device';
import {
  decodeProject,
  encodeProject,
  TarReadError,
  type ProjectModel,
  type LibrarySample,
} from '../../project-codec';
import {
  fetchProjectSoundsFromDevice,
  type LibraryProject,
  type LibraryProjectMetadata,
  addProject,
  getProject,
} from '../../library';
import {
  carryOverText,
  convertedName,
  convertedTags,
  defaultTarget,
  DIALOG_TEXT,
  droppedPadsText,
  fetchChoiceText,
  fetchFailedMessage,
  modelLabel,
  savedMessage,
  sourceModelOf,
  unbundledNote,
} from './conversionDialogText';
import { convertProjectForModel } from './convertProject';

export type ConversionDevice = Pick<
  DeviceConnectionApi,
  'state' | 'listFiles' | 'downloadFile' | 'getFileMetadata' | 'writeSound' | 'writeProject'
>;

export interface ConvertProjectModalProps {
  opened: boolean;
  onClose: () => void;
  record: LibraryProjectMetadata;
  onConverted?: (saved: LibraryProject) => void;
  device?: ConversionDevice | null;
}

type Loaded = { full: LibraryProject; decoded: ProjectModel } | { failure: string } | null;

/** Why a stored project cannot be converted: a damaged archive says so and names it. */
const unreadableText = (error: unknown) =>
  error instanceof TarReadError
    ? `${error.message} It cannot be converted; import it again from a good copy.`
    : DIALOG_TEXT.unreadable;

function useLoadedProject(opened: boolean, record: LibraryProjectMetadata): Loaded {
  const [state, setState] = useState<{ id: string; value: Loaded } | null>(null);
  useEffect(() => {
    if (!opened) return;
    let live = true;
    void (async () => {
      let value: Loaded;
      try {
        const full = await getProject(record.id);
        if (!full || full.tarData.length === 0) throw new Error('no archive');
        value = { full, decoded: await decodeProject(full.tarData, record.name) };
      } catch (error) {
        value = { failure: unreadableText(error) };
      }
      if (live) setState({ id: record.id, value });
    })();
    return () => {
      live = false;
    };
  }, [opened, record.id, record.name]);
  return state?.id === record.id ? state.value : null;
}

/** The connected device, when it is a real one of the source model with a serial. */
function sourceDevice(device: ConversionDevice | null | undefined, source: DeviceModelId | null) {
  const current =
    device?.state.isConnected && !device.state.isMockMode ? device.state.currentDevice : null;
  if (!current?.serial || !source) return null;
  const model = resolveDeviceModel(current.product ?? '') ?? resolveDeviceModel(current.sku ?? '');
  return model === source ? { serial: current.serial, device: device! } : null;
}

export function ConvertProjectModal({
  opened,
  onClose,
  record,
  onConverted,
  device,
}: ConvertProjectModalProps) {
  const locked = record.sourceDeviceModel ?? null;
  const [source, setSource] = useState<DeviceModelId | null>(() => sourceModelOf(record));
  const [target, setTarget] = useState<DeviceModelId>(() => defaultTarget(sourceModelOf(record)));
  const [fetchSounds, setFetchSounds] = useState(true);
  const [saving, setSaving] = useState(false);
  const loaded = useLoadedProject(opened, record);

  const preview = useMemo(() => {
    if (!source || !loaded || 'failure' in loaded || source === target) return null;
    try {
      return convertProjectForModel(loaded.decoded, source, target);
    } catch {
      return null;
    }
  }, [loaded, source, target]);

  const carried: LibrarySample[] =
    preview && loaded && !('failure' in loaded)
      ? (loaded.full.samples ?? []).filter((sample) =>
          preview.report.referencedSoundIds.includes(sample.soundId),
        )
      : [];
  const carriedIds = new Set(carried.map((sample) => sample.soundId));
  const unbundled = preview
    ? preview.report.referencedSoundIds.filter((id) => !carriedIds.has(id))
    : [];
  const fetcher = sourceDevice(device, source);

  const chooseSource = (value: string | null) => {
    const next = value as DeviceModelId | null;
    setSource(next);
    if (next === target) setTarget(defaultTarget(next));
  };

  const save = async () => {
    if (!preview || !loaded || 'failure' in loaded) return;
    setSaving(true);
    try {
      const wanted = fetcher && fetchSounds ? unbundled : [];
      const fetched =
        wanted.length > 0
          ? await fetchProjectSoundsFromDevice(wanted, fetcher!.device, fetcher!.serial)
          : [];
      const samples = [...carried, ...fetched];
      const name = convertedName(record.name, target);
      const saved = await addProject({
        name,
        bpm: preview.project.settings.bpm,
        groups: preview.project.groupSummaries,
        tags: convertedTags(record.tags ?? []),
        sourceDeviceModel: target,
        tarData: await encodeProject(preview.project),
        ...(samples.length > 0 ? { samples } : {}),
      });
      onConverted?.(saved);
      notifications.show({
        color: 'green',
        title: DIALOG_TEXT.savedTitle,
        message: savedMessage(name, fetched.length),
      });
      if (fetched.length < wanted.length) {
        notifications.show({
          color: 'orange',
          title: DIALOG_TEXT.fetchFailedTitle,
          message: fetchFailedMessage(wanted.length - fetched.length, wanted.length),
        });
      }
      setSaving(false);
      onClose();
    } catch (error) {
      setSaving(false);
      notifications.show({
        color: 'red',
        title: DIALOG_TEXT.failedTitle,
        // a sound that never read back whole is named, with what to do
        message: error instanceof SoundChecksumError ? error.message : DIALOG_TEXT.failedMessage,
      });
    }
  };

  const warnings = preview?.report.issues.filter((i) => i.severity === 'warning') ?? [];
  const infos = preview?.report.issues.filter((i) => i.severity === 'info') ?? [];
  const dropped = preview ? droppedPadsText(preview.report) : null;

  return (
    <Modal
      opened={opened}
      onClose={() => !saving && onClose()}
      title={DIALOG_TEXT.title}
      size="lg"
      closeOnClickOutside={!saving}
      closeOnEscape={!saving}
      withCloseButton={!saving}
      closeButtonProps={{ 'aria-label': 'Close' }}
    >
      <Stack gap="md">
        <Group grow align="flex-start">
          <Select
            label="Source Device"
            placeholder="Which device is this project from?"
            data={DEVICE_MODELS.map((model) => ({ value: model, label: modelLabel(model) }))}
            value={source}
            onChange={chooseSource}
            disabled={locked !== null || saving}
            allowDeselect={false}
          />
          <Select
            label="Convert For"
            placeholder="Pick a target device"
            data={DEVICE_MODELS.filter((model) => model !== source).map((model) => ({
              value: model,
              label: modelLabel(model),
            }))}
            value={target}
            onChange={(value) => value && setTarget(value as DeviceModelId)}
            disabled={saving}
            allowDeselect={false}
          />
        </Group>
        {loaded === null && <Loader size="sm" aria-label="Reading the project" />}
        {loaded && 'failure' in loaded && <Alert color="red">{loaded.failure}</Alert>}
        {loaded && !('failure' in loaded) && !source && (
          <Text size="sm">{DIALOG_TEXT.noSource}</Text>
        )}
        {preview && (
          <Paper withBorder p="md">
            <Stack gap="xs">
              <Text fw={600}>Conversion Preview</Text>
              <Text size="sm">{carryOverText(preview.report, carried.length)}</Text>
              {dropped && (
                <Text size="sm" c="orange.8">
                  {dropped}
                </Text>
              )}
              {warnings.length > 0 && (
                <List size="sm">
                  {warnings.map((issue, i) => (
                    <List.Item key={i}>{issue.message}</List.Item>
                  ))}
                </List>
              )}
              {infos.map((issue, i) => (
                <Text key={i} size="xs" c="dimmed">
                  {issue.message}
                </Text>
              ))}
            </Stack>
          </Paper>
        )}
        {preview && unbundled.length > 0 && fetcher && source && (
          <Checkbox
            checked={fetchSounds}
            onChange={(event) => setFetchSounds(event.currentTarget.checked)}
            label={fetchChoiceText(unbundled.length, source)}
            disabled={saving}
          />
        )}
        {preview && unbundled.length > 0 && !fetcher && (
          <Text size="sm">{unbundledNote(unbundled.length)}</Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button onClick={() => void save()} disabled={!preview} loading={saving}>
            Add to Library
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
