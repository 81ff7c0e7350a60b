// "Save Project to Library": the name and tags a project is kept under. Backup views and the
// project viewer open it too, through its hand-off; the caller does the saving.
import { Button, Group, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useState } from 'react';
import type { SaveProjectToLibraryModalProps } from '../../core';
import { TagInput } from './TagInput';

export function SaveProjectToLibraryModal({
  opened,
  onClose,
  onSave,
  defaultName,
  saving = false,
}: SaveProjectToLibraryModalProps) {
  const [name, setName] = useState(defaultName);
  const [tags, setTags] = useState<string[]>([]);
  // Every opening starts from the caller's default name and no tags.
  const [wasOpened, setWasOpened] = useState(opened);
  if (opened !== wasOpened) {
    setWasOpened(opened);
    if (opened) {
      setName(defaultName);
      setTags([]);
    }
  }
  const blank = name.trim() === '';
  return (
    <Modal
      opened={opened}
      onClose={() => !saving && onClose()}
      title="Save Project to Library"
      closeOnClickOutside={!saving}
      closeOnEscape={!saving}
      withCloseButton={!saving}
      closeButtonProps={{ 'aria-label': 'Close' }}
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!blank && !saving) onSave(name.trim(), tags);
        }}
      >
        <Stack>
          <Text size="sm">
            Save this project to your local library for unlimited storage beyond the device&apos;s
            9-slot limit.
          </Text>
          <TextInput
            label="Project Name"
            required
            placeholder="Enter a descriptive name..."
            value={name}
            onChange={(e) => setName(e.currentTarget.value)}
            data-autofocus
          />
          <TagInput
            label="Tags (optional)"
            placeholder="Press Enter to add tags..."
            value={tags}
            onChange={setTags}
          />
          <Group justify="flex-end">
            <Button variant="default" onClick={onClose} disabled={saving}>
              Cancel
            </Button>
            <Button type="submit" disabled={blank || saving}>
              {saving ? 'Saving...' : 'Save to Library'}
            </Button>
          </Group>
        </Stack>
      </form>
    </Modal>
  );
}
