// Publishing the sample editor's current patch to the sharing service.
import {
  Alert,
  Button,
  Group,
  Loader,
  Modal,
  MultiSelect,
  Select,
  Stack,
  Text,
  TextInput,
  Textarea,
} from '@mantine/core';
import { useEffect, useState } from 'react';
import { getNetworkClient } from '../networkInstance';
import type { NetworkTaxonomy } from '../networkTypes';
import {
  PUBLISH_DEVICE_OPTIONS,
  type PublishForm as PublishFormValues,
  isPublishFormValid,
  parseTags,
} from './sharingModel';
import { type EditorBridge, openInBrowser, serviceAddress } from './sharingServices';
import { underWayText } from './patchPublish';
import { usePatchPublish } from './useSharingActions';

export interface PublishPatchDialogProps {
  opened: boolean;
  onClose(): void;
  editor: EditorBridge;
}

// Kept for later openings once loaded.
let loadedTaxonomy: NetworkTaxonomy | null = null;

const options = (list: { id: string; name: string }[]) =>
  list.map((entry) => ({ value: entry.id, label: entry.name }));

// The form is mounted afresh at each opening, so every opening starts from the defaults
// with the publish state reset and an earlier taxonomy failure forgotten.
export function PublishPatchDialog({ opened, onClose, editor }: PublishPatchDialogProps) {
  return (
    <Modal opened={opened} onClose={onClose} title="Publish to Velloran" size="lg">
      {opened && <PublishForm onClose={onClose} editor={editor} />}
    </Modal>
  );
}

function PublishForm({ onClose, editor }: Omit<PublishPatchDialogProps, 'opened'>) {
  const { publish, state } = usePatchPublish(editor);
  const [taxonomy, setTaxonomy] = useState<NetworkTaxonomy | null>(loadedTaxonomy);
  const [taxonomyFailed, setTaxonomyFailed] = useState(false);
  const [title, setTitle] = useState(editor.presetName);
  const [description, setDescription] = useState('');
  const [deviceId, setDeviceId] = useState<string>(PUBLISH_DEVICE_OPTIONS[0].value);
  const [typeId, setTypeId] = useState<string | null>('sample');
  const [licenceId, setLicenceId] = useState<string | null>('cc0');
  const [genreIds, setGenreIds] = useState<string[]>([]);
  const [tagText, setTagText] = useState('');

  useEffect(() => {
    if (taxonomy || taxonomyFailed) return;
    let live = true;
    getNetworkClient()
      .taxonomy()
      .then(
        (found) => {
          loadedTaxonomy = found;
          if (live) setTaxonomy(found);
        },
        () => live && setTaxonomyFailed(true),
      );
    return () => {
      live = false;
    };
  }, [taxonomy, taxonomyFailed]);

  const form: PublishFormValues = {
    title,
    description,
    deviceId,
    typeId: typeId ?? '',
    licenceId: licenceId ?? '',
    genreIds,
    tags: parseTags(tagText),
  };
  const valid = isPublishFormValid(form);
  const address = serviceAddress();

  let content;
  if (state.kind === 'done' && state.held) {
    content = (
      <Stack>
        <Alert color="yellow" title="Published — in review">
          Your patch was uploaded and is being reviewed before it appears publicly on {address}.
        </Alert>
        <Group justify="flex-end">
          <Button onClick={onClose}>Done</Button>
        </Group>
      </Stack>
    );
  } else if (state.kind === 'done') {
    const slug = state.slug;
    content = (
      <Stack>
        <Alert color="green" title="Published">
          Your patch is live on {address}.
        </Alert>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => openInBrowser(getNetworkClient().webUrl(slug))}>
            View on web
          </Button>
          <Button onClick={onClose}>Done</Button>
        </Group>
      </Stack>
    );
  } else if (taxonomyFailed) {
    content = (
      <Alert color="red" title="Couldn't load">
        Could not reach {address}. Try again.
      </Alert>
    );
  } else if (taxonomy) {
    content = (
      <Stack gap="sm">
        <TextInput
          label="Title"
          required
          maxLength={120}
          value={title}
          onChange={(e) => setTitle(e.currentTarget.value)}
        />
        <Textarea
          label="Description"
          required
          maxLength={2000}
          description="At least 10 characters."
          autosize
          minRows={3}
          value={description}
          onChange={(e) => setDescription(e.currentTarget.value)}
        />
        <Select
          label="Device"
          data={PUBLISH_DEVICE_OPTIONS.map((o) => ({ ...o }))}
          value={deviceId}
          allowDeselect={false}
          onChange={(value) => value && setDeviceId(value)}
        />
        <Select label="Type" data={options(taxonomy.types)} value={typeId} onChange={setTypeId} />
        <Select
          label="Licence"
          data={options(taxonomy.licences)}
          value={licenceId}
          onChange={setLicenceId}
        />
        <MultiSelect
          label="Genres"
          placeholder="Optional"
          searchable
          data={options(taxonomy.genres)}
          value={genreIds}
          onChange={setGenreIds}
        />
        <TextInput
          label="Tags"
          required
          placeholder="comma, separated, tags"
          description="At least one tag."
          value={tagText}
          onChange={(e) => setTagText(e.currentTarget.value)}
        />
        {state.kind === 'publishing' && state.underWay && (
          <Alert color="blue" title="Already on its way">
            {underWayText(address)}
          </Alert>
        )}
        {state.kind === 'error' && (
          <Alert color="red" title="Couldn't publish">
            {state.message}
          </Alert>
        )}
        {!valid && (
          <Text size="xs" c="dimmed">
            A title (3+), a description (10+) and at least one tag are required.
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button
            disabled={!valid}
            loading={state.kind === 'publishing'}
            onClick={() => void publish(form)}
          >
            Publish
          </Button>
        </Group>
      </Stack>
    );
  } else {
    content = (
      <Group justify="center" p="lg">
        <Loader aria-label="Loading the publishing form" />
      </Group>
    );
  }

  return content;
}
