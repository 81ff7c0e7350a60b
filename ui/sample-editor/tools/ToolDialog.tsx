// The frame every tool dialog shares: a title, its fields, Cancel and the apply button.
import { Button, Group, Modal, Stack } from '@mantine/core';
import type { ReactNode } from 'react';

export function ToolDialog({
  title,
  opened,
  onClose,
  applyLabel = 'Apply',
  canApply = true,
  onApply,
  children,
}: {
  title: string;
  opened: boolean;
  onClose(): void;
  applyLabel?: string;
  canApply?: boolean;
  onApply(): void;
  children: ReactNode;
}) {
  return (
    <Modal opened={opened} onClose={onClose} title={title} centered>
      <Stack gap="md">
        {children}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button
            disabled={!canApply}
            onClick={() => {
              onApply();
              onClose();
            }}
          >
            {applyLabel}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
