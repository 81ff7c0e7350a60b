// Asks for the name and tags a device project is saved under in the library.
import { Button, Group, Modal, Stack, TextInput } from '@mantine/core';
import { useState } from 'react';

export function SaveToLibraryDialog(props: {
  opened: boolean;
  defaultName: string;
  saving: boolean;
  onClose(): void;
  onSave(name: string, tags: string[]): void;
}) {
  const [name, setName] = useState(props.defaultName);
  const [tags, setTags] = useState('');
  return (
    <Modal opened={props.opened} onClose={props.onClose} title="Save to Library">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          const cleanTags = tags
            .split(',')
            .map((tag) => tag.trim())
            .filter(Boolean);
          props.onSave(name.trim() || props.defaultName, cleanTags);
        }}
      >
        <Stack>
          <TextInput
            label="Project name"
            value={name}
            onChange={(e) => setName(e.currentTarget.value)}
            data-autofocus
          />
          <TextInput
            label="Tags"
            description="Separate tags with commas"
            value={tags}
            onChange={(e) => setTags(e.currentTarget.value)}
          />
          <Group justify="flex-end">
            <Button variant="default" onClick={props.onClose} disabled={props.saving}>
              Cancel
            </Button>
            <Button type="submit" loading={props.saving}>
              Save
            </Button>
          </Group>
        </Stack>
      </form>
    </Modal>
  );
}
