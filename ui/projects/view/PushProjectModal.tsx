// "Push Project to Device": picks the slot, warns about overwriting and model differences,
// asks before writing when the library lacks a sound or a slot holds another one, and shows the
// upload's progress; it cannot be closed while the upload runs. A push whose pads do not all
// play the project's own sounds ends in a warning that stays, never in the success text.
import {
  Alert,
  Badge,
  Button,
  Card,
  Group,
  Modal,
  Progress,
  Select,
  Stack,
  Text,
} from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { appAnalytics, errorKind, errorText } from '../../core';
import { checkProjectCompatibility } from '../device/projectCompatibility';
import { soundCheckQuestion, type ProjectSoundCheck } from '../device/soundCheck';
import { PROJECT_SLOTS } from '../../project-codec';
import { NO_DEVICE_TITLE, type DeviceModelId } from '../../device';
import { getProject, type LibraryProject, type LibraryProjectMetadata } from '../../library';
import { connectFirstText, formatBpm, padsAcrossGroups } from './libraryListing';
import {
  READABLE_YELLOW_TITLE,
  SoundQuestionPanel,
  type PendingSoundQuestion,
} from './SoundQuestionPanel';

/** What a push that wrote says besides its success: the warning of pads not playing their own sounds. */
export interface PushOutcome {
  warning: { title: string; message: string } | null;
}

export type PushAction = (
  projectId: string,
  slot: string,
  onProgress: (percent: number) => void,
  /** Asks the user, in the dialog, before anything is written; false cancels the push. */
  confirmSounds: (check: ProjectSoundCheck) => Promise<boolean>,
) => Promise<PushOutcome | void>;

export interface PushProjectModalProps {
  opened: boolean;
  onClose(): void;
  project: LibraryProjectMetadata | null;
  onPush: PushAction;
  deviceConnected: boolean;
  connectedModel: DeviceModelId | null;
}

const SLOT_CHOICES = PROJECT_SLOTS.map((slot) => ({ value: slot, label: `Project ${slot}` }));

export function PushProjectModal(props: PushProjectModalProps) {
  const { opened, onClose, project, onPush, deviceConnected, connectedModel } = props;
  const [slot, setSlot] = useState('01');
  const [busy, setBusy] = useState(false);
  const [percent, setPercent] = useState(0);
  const [success, setSuccess] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [warning, setWarning] = useState<PushOutcome['warning']>(null);
  const [declined, setDeclined] = useState<string | null>(null);
  const [question, setQuestion] = useState<PendingSoundQuestion | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const reset = () => {
    setSlot('01');
    setPercent(0);
    setSuccess(false);
    setFailure(null);
    setWarning(null);
    setDeclined(null);
  };
  const close = () => {
    if (busy) return;
    if (closeTimer.current) clearTimeout(closeTimer.current);
    reset();
    onClose();
  };
  useEffect(() => () => void (closeTimer.current && clearTimeout(closeTimer.current)), []);

  if (!project) return null;
  const compatibility =
    deviceConnected && connectedModel ? checkProjectCompatibility(project, connectedModel) : null;

  const confirmSounds = (check: ProjectSoundCheck) =>
    new Promise<boolean>((resolve) => {
      const asked = soundCheckQuestion([{ project: null, check }], 'push');
      if (!asked) return resolve(true);
      setQuestion({
        asked,
        answer: (yes) => {
          setQuestion(null);
          resolve(yes);
        },
      });
    });

  const push = async () => {
    setBusy(true);
    setFailure(null);
    setSuccess(false);
    setWarning(null);
    setDeclined(null);
    setPercent(0);
    try {
      const full: LibraryProject | null = await getProject(project.id);
      if (!full) throw new Error('Project not found');
      const outcome = await onPush(
        project.id,
        slot,
        (p) => setPercent(Math.round(p)),
        confirmSounds,
      );
      void appAnalytics.track('project_pushed_to_device', { slot: `P${slot}` });
      // a push that left pads without their own sounds is not a success: it says so and stays
      if (outcome?.warning) {
        setWarning(outcome.warning);
        return;
      }
      setSuccess(true);
      closeTimer.current = setTimeout(() => {
        reset();
        onClose();
      }, 2000);
    } catch (error) {
      if (errorKind(error) === 'cancelled') setDeclined(errorText(error));
      else setFailure(errorText(error, 'Unknown error occurred'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      opened={opened}
      onClose={close}
      title="Push Project to Device"
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
      closeButtonProps={{ 'aria-label': 'Close' }}
    >
      <Stack>
        <Card withBorder>
          <Group justify="space-between">
            <Text fw={600}>{project.name}</Text>
            <Badge variant="light">{formatBpm(project.bpm)} BPM</Badge>
          </Group>
          {project.tags.length > 0 && (
            <Group gap={4} mt={6}>
              {project.tags.slice(0, 5).map((tag) => (
                <Badge key={tag} size="sm" variant="outline">
                  {tag}
                </Badge>
              ))}
              {project.tags.length > 5 && (
                <Badge size="sm" variant="outline">
                  +{project.tags.length - 5} more
                </Badge>
              )}
            </Group>
          )}
          <Text size="sm" c="dimmed" mt={6}>
            {padsAcrossGroups(project, true)}
          </Text>
        </Card>
        {!deviceConnected && (
          <Alert color="yellow" styles={READABLE_YELLOW_TITLE} title={NO_DEVICE_TITLE}>
            {connectFirstText(project)}
          </Alert>
        )}
        <Select
          label="Target Slot"
          data={SLOT_CHOICES}
          value={slot}
          onChange={(value) => value && setSlot(value)}
          allowDeselect={false}
          disabled={busy}
        />
        {deviceConnected && (
          <Alert color="yellow" styles={READABLE_YELLOW_TITLE} title="Overwrite Warning">
            This will overwrite any existing project in slot P{slot}. Make sure you have backed up
            any important projects before proceeding.
          </Alert>
        )}
        {compatibility && !compatibility.compatible && (
          <Alert color="red" title="Incompatible Device">
            {compatibility.message}
          </Alert>
        )}
        {compatibility?.compatible && compatibility.warning && (
          <Alert color="yellow" styles={READABLE_YELLOW_TITLE} title="Different Device Model">
            {compatibility.message}
          </Alert>
        )}
        {question && <SoundQuestionPanel question={question} />}
        {busy && !question && (
          <Stack gap={4}>
            <Text size="sm">Uploading to P{slot}...</Text>
            <Progress value={percent} aria-label="Upload progress" />
            <Text size="xs" c="dimmed">
              {percent}% complete
            </Text>
          </Stack>
        )}
        {success && (
          <Alert color="green" title="Success">
            Project successfully pushed to slot P{slot}. The modal will close automatically.
          </Alert>
        )}
        {warning && (
          <Alert
            color="yellow"
            styles={READABLE_YELLOW_TITLE}
            title={warning.title}
            data-testid="push-warning"
          >
            {warning.message}
          </Alert>
        )}
        {declined && (
          <Text size="sm" role="status">
            {declined}
          </Text>
        )}
        {failure && (
          <Alert color="red" title="Upload Failed">
            {failure}
          </Alert>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={close} disabled={busy}>
            {warning ? 'Close' : 'Cancel'}
          </Button>
          <Button
            onClick={() => void push()}
            loading={busy}
            disabled={
              !deviceConnected || compatibility?.compatible === false || success || !!warning
            }
          >
            Push to Device
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
