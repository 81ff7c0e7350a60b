// "Share on Velloran": sign-in notice, the publish form, or the shared result with its link.
import {
  Alert,
  Button,
  Group,
  Modal,
  Select,
  Stack,
  Text,
  Textarea,
  TextInput,
} from '@mantine/core';
import { useEffect, useState } from 'react';
import { openExternalUrl, projectSharing } from '../../core';
import { getProjectMetadata } from '../../library';
import { SHARE_DEVICES, shareDeviceFamily, type ShareDeviceId } from '../../device';
import { PROJECT_UNDER_WAY } from './projectPublish';
import { useProjectPublish } from './useProjectPublish';

export interface ShareProjectModalProps {
  opened: boolean;
  libraryProjectId: string;
  onClose(): void;
}

export function ShareProjectModal({ opened, libraryProjectId, onClose }: ShareProjectModalProps) {
  const { publish, reset, state } = useProjectPublish();
  const [signedIn, setSignedIn] = useState(false);
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [deviceId, setDeviceId] = useState<ShareDeviceId | null>(null);
  const [noModel, setNoModel] = useState(false);

  useEffect(() => {
    if (!opened) return;
    // opening starts over: the last attempt's state and the current sign-in
    reset();
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setSignedIn(projectSharing.offered()?.isSignedIn() ?? false);
    let live = true;
    void getProjectMetadata(libraryProjectId).then((record) => {
      if (!live) return;
      setTitle(record?.name ?? '');
      const family = shareDeviceFamily(record?.sourceDeviceModel);
      setDeviceId(family);
      setNoModel(!family);
    });
    return () => {
      live = false;
    };
    // the dialog starts over each time it opens
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened, libraryProjectId]);

  const busy = state.status === 'publishing';
  const ready = title.trim().length >= 3 && !!deviceId;
  const close = () => !busy && onClose();

  return (
    <Modal
      opened={opened}
      onClose={close}
      title="Share on Velloran"
      size="lg"
      centered
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
      closeButtonProps={{ 'aria-label': 'Close' }}
    >
      {!signedIn ? (
        <Stack>
          <Alert color="yellow" title="Sign in first">
            Sharing needs a Velloran account. Sign in from the Velloran Network page, then come back
            here.
          </Alert>
          <Group justify="flex-end">
            <Button onClick={onClose}>Close</Button>
          </Group>
        </Stack>
      ) : state.status === 'done' ? (
        <Stack>
          <Alert color="green" title="Shared">
            Your project is now live on Velloran Network.
          </Alert>
          <Group justify="flex-end">
            <Button
              variant="default"
              onClick={() => {
                const service = projectSharing.offered();
                if (service) void openExternalUrl(service.projectWebUrl(state.slug));
              }}
            >
              View on web
            </Button>
            <Button onClick={onClose}>Done</Button>
          </Group>
        </Stack>
      ) : (
        <Stack>
          {state.status === 'publishing' && state.underWay ? (
            // In the notice's place: the share was decided on when it was first pressed.
            <Alert color="blue">{PROJECT_UNDER_WAY}</Alert>
          ) : (
            <Alert color="blue">
              Shared projects are public: anyone can browse and load them on their own device. The
              project tar and its bundled samples are included.
            </Alert>
          )}
          <TextInput
            label="Title"
            required
            maxLength={200}
            value={title}
            disabled={busy}
            onChange={(e) => setTitle(e.currentTarget.value)}
          />
          <Textarea
            label="Description"
            placeholder="Optional"
            minRows={3}
            autosize
            maxLength={2000}
            value={description}
            disabled={busy}
            onChange={(e) => setDescription(e.currentTarget.value)}
          />
          <Select
            label="Device"
            placeholder="Select the device"
            description={noModel ? 'The library row has no device model, so pick one.' : undefined}
            data={SHARE_DEVICES}
            value={deviceId}
            allowDeselect={false}
            disabled={busy}
            onChange={(value) => value && setDeviceId(value as ShareDeviceId)}
          />
          {state.status === 'error' && (
            <Alert color="red" title="Couldn't share">
              {state.message}
            </Alert>
          )}
          {!ready && (
            <Text size="xs" c="dimmed">
              A title (3+ characters) and a device are required.
            </Text>
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={close} disabled={busy}>
              Cancel
            </Button>
            <Button
              loading={busy}
              disabled={!ready}
              onClick={() =>
                deviceId && void publish(libraryProjectId, { title, description, deviceId })
              }
            >
              Share Publicly
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}
