// The library screen's small dialogs: rename, tags (one or many), delete, pull, import and
// making a set from the selection.
import { Button, Group, List, Modal, Select, Stack, Switch, Text, TextInput } from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { PROJECT_SLOTS } from '../../project-codec';
import type { LibraryProjectMetadata } from '../../library';
import { plural } from './libraryListing';
import { TagInput } from './TagInput';

const closeProps = { closeButtonProps: { 'aria-label': 'Close' } };

function Buttons({
  onCancel,
  children,
  busy,
}: {
  onCancel(): void;
  children: ReactNode;
  busy?: boolean;
}) {
  return (
    <Group justify="flex-end">
      <Button variant="default" onClick={onCancel} disabled={busy}>
        Cancel
      </Button>
      {children}
    </Group>
  );
}

export function RenameDialog(props: {
  project: LibraryProjectMetadata;
  onClose(): void;
  onRename(name: string): void;
}) {
  const [name, setName] = useState(props.project.name);
  return (
    <Modal opened onClose={props.onClose} title="Rename Project" {...closeProps}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim()) props.onRename(name);
        }}
      >
        <Stack>
          <TextInput
            label="Project Name"
            placeholder="Enter new name"
            value={name}
            onChange={(e) => setName(e.currentTarget.value)}
            data-autofocus
          />
          <Buttons onCancel={props.onClose}>
            <Button type="submit" disabled={!name.trim()}>
              Rename
            </Button>
          </Buttons>
        </Stack>
      </form>
    </Modal>
  );
}

export function EditTagsDialog(props: {
  project: LibraryProjectMetadata;
  availableTags: string[];
  onClose(): void;
  onSave(tags: string[]): void;
}) {
  const [tags, setTags] = useState(props.project.tags);
  return (
    <Modal opened onClose={props.onClose} title="Edit Tags" {...closeProps}>
      <Stack>
        <Text size="sm">Add or remove tags for {props.project.name}</Text>
        <TagInput
          label="Tags"
          value={tags}
          onChange={setTags}
          availableTags={props.availableTags}
        />
        <Buttons onCancel={props.onClose}>
          <Button onClick={() => props.onSave(tags)}>Save Tags</Button>
        </Buttons>
      </Stack>
    </Modal>
  );
}

export function BulkTagsDialog(props: {
  count: number;
  availableTags: string[];
  onClose(): void;
  onApply(tags: string[], add: boolean): void;
}) {
  const [add, setAdd] = useState(true);
  const [tags, setTags] = useState<string[]>([]);
  return (
    <Modal
      opened
      onClose={props.onClose}
      title={`Edit Tags (${props.count} ${plural(props.count, 'project')})`}
      {...closeProps}
    >
      <Stack>
        <Switch
          label={add ? 'Add Tags' : 'Remove Tags'}
          checked={add}
          onChange={(e) => setAdd(e.currentTarget.checked)}
        />
        <TagInput
          label={add ? 'Tags to add' : 'Tags to remove'}
          value={tags}
          onChange={setTags}
          availableTags={props.availableTags}
        />
        <Buttons onCancel={props.onClose}>
          <Button disabled={tags.length === 0} onClick={() => props.onApply(tags, add)}>
            {add ? 'Add Tags' : 'Remove Tags'}
          </Button>
        </Buttons>
      </Stack>
    </Modal>
  );
}

export function DeleteDialog(props: {
  projects: LibraryProjectMetadata[];
  onClose(): void;
  onDelete(): void;
}) {
  const many = props.projects.length > 1;
  return (
    <Modal
      opened
      onClose={props.onClose}
      title={many ? `Delete ${props.projects.length} Projects` : 'Delete Project'}
      {...closeProps}
    >
      <Stack>
        <Text size="sm">
          {many
            ? 'Are you sure you want to delete these projects? This cannot be undone.'
            : 'Are you sure you want to delete this project? This cannot be undone.'}
        </Text>
        <List size="sm">
          {props.projects.map((p) => (
            <List.Item key={p.id}>{p.name}</List.Item>
          ))}
        </List>
        <Buttons onCancel={props.onClose}>
          <Button color="red" onClick={props.onDelete}>
            {many ? `Delete ${props.projects.length} Projects` : 'Delete'}
          </Button>
        </Buttons>
      </Stack>
    </Modal>
  );
}

const SLOT_CHOICES = PROJECT_SLOTS.map((slot) => ({ value: slot, label: `Project ${slot}` }));

export function PullDialog(props: {
  availableTags: string[];
  onClose(): void;
  onPull(slot: string, name: string, tags: string[]): Promise<void>;
}) {
  const [slot, setSlot] = useState('01');
  const [name, setName] = useState('Project 01');
  const [tags, setTags] = useState(['pulled']);
  const [busy, setBusy] = useState(false);
  const close = () => !busy && props.onClose();
  // The pull tells its own outcome.
  const pullNow = async () => {
    setBusy(true);
    try {
      await props.onPull(slot, name, tags);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      opened
      onClose={close}
      title="Pull from Device"
      closeOnClickOutside={!busy}
      closeOnEscape={!busy}
      withCloseButton={!busy}
      {...closeProps}
    >
      <Stack>
        <Text size="sm">Download a project from your device and save it to the library.</Text>
        <Select
          label="Project Slot"
          description="Select which project to pull"
          data={SLOT_CHOICES}
          value={slot}
          allowDeselect={false}
          disabled={busy}
          onChange={(value) => {
            if (!value) return;
            setSlot(value);
            setName(`Project ${value}`);
          }}
        />
        <TextInput
          label="Library Name"
          placeholder="Enter a name for this project..."
          value={name}
          disabled={busy}
          onChange={(e) => setName(e.currentTarget.value)}
        />
        <TagInput
          label="Tags"
          value={tags}
          onChange={setTags}
          availableTags={props.availableTags}
        />
        <Buttons onCancel={close} busy={busy}>
          <Button loading={busy} onClick={() => void pullNow()}>
            Pull to Library
          </Button>
        </Buttons>
      </Stack>
    </Modal>
  );
}

export function ImportDialog(props: {
  fileName: string;
  availableTags: string[];
  onClose(): void;
  onImport(tags: string[]): void;
}) {
  const [tags, setTags] = useState(['imported']);
  return (
    <Modal opened onClose={props.onClose} title="Import Project" {...closeProps}>
      <Stack>
        <Text size="sm">Importing {props.fileName}</Text>
        <TagInput
          label="Tags"
          value={tags}
          onChange={setTags}
          availableTags={props.availableTags}
        />
        <Buttons onCancel={props.onClose}>
          <Button onClick={() => props.onImport(tags)}>Import</Button>
        </Buttons>
      </Stack>
    </Modal>
  );
}

export function CreateSetDialog(props: {
  count: number;
  onClose(): void;
  onCreate(name: string): void;
}) {
  const [name, setName] = useState('');
  return (
    <Modal opened onClose={props.onClose} title="Create Set from Selected" {...closeProps}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim()) props.onCreate(name);
        }}
      >
        <Stack>
          <Text size="sm">
            Group the {props.count} selected {plural(props.count, 'project')} into a new set. The
            selection order becomes the device slot order on load.
          </Text>
          <TextInput
            label="Set Name"
            placeholder="e.g. Friday night gig"
            value={name}
            onChange={(e) => setName(e.currentTarget.value)}
            data-autofocus
          />
          <Buttons onCancel={props.onClose}>
            <Button type="submit" disabled={!name.trim()}>
              Create Set
            </Button>
          </Buttons>
        </Stack>
      </form>
    </Modal>
  );
}
