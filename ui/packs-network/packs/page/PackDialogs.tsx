// The packs page's dialogs: a new pack, a pack's name and tags, and the delete confirmation.
import { Button, Group, Modal, Stack, TagsInput, Text, TextInput, Textarea } from '@mantine/core';
import { useState } from 'react';

export function NewPackDialog(props: {
  opened: boolean;
  busy: boolean;
  onClose(): void;
  onCreate(name: string, description: string): Promise<void>;
}) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const create = async () => {
    if (!name.trim() || props.busy) return;
    await props.onCreate(name, description);
    setName('');
    setDescription('');
    props.onClose();
  };
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="New sample pack">
      <Stack>
        <TextInput
          label="Name"
          placeholder="My pack"
          value={name}
          onChange={(e) => setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) void create();
          }}
          data-autofocus
        />
        <Textarea
          label="Description (optional)"
          placeholder="Notes about this pack..."
          minRows={2}
          autosize
          value={description}
          onChange={(e) => setDescription(e.currentTarget.value)}
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose}>
            Cancel
          </Button>
          <Button
            onClick={() => void create()}
            disabled={!name.trim() || props.busy}
            loading={props.busy}
          >
            Create
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function EditPackDialog(props: {
  opened: boolean;
  busy: boolean;
  initialName: string;
  initialTags: string[];
  onClose(): void;
  onSave(name: string, tags: string[]): Promise<void>;
}) {
  const [name, setName] = useState(props.initialName);
  const [tags, setTags] = useState(props.initialTags);
  const save = async () => {
    if (!name.trim() || props.busy) return;
    await props.onSave(name, tags);
    props.onClose();
  };
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="Edit pack">
      <Stack>
        <TextInput
          label="Pack name"
          value={name}
          onChange={(e) => setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void save();
          }}
          data-autofocus
        />
        <TagsInput
          label="Tags"
          description="Press Enter to add a tag.  Tags filter the pack list."
          placeholder="drums, vocal chops..."
          value={tags}
          onChange={setTags}
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose}>
            Cancel
          </Button>
          <Button
            onClick={() => void save()}
            disabled={!name.trim() || props.busy}
            loading={props.busy}
          >
            Save
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function DeletePackDialog(props: {
  packName: string | null;
  onClose(): void;
  onDelete(): void;
}) {
  return (
    <Modal opened={props.packName !== null} onClose={props.onClose} title="Delete pack">
      <Stack>
        <Text size="sm">{`Delete pack "${props.packName ?? ''}"? This cannot be undone.`}</Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose}>
            Cancel
          </Button>
          <Button
            color="red.8"
            onClick={() => {
              props.onClose();
              props.onDelete();
            }}
          >
            Delete pack
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
