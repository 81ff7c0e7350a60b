// The sets screen's dialogs: new, rename, delete, capture and load with protection.
import {
  Alert,
  Button,
  Group,
  Modal,
  Progress,
  Radio,
  Stack,
  Text,
  TextInput,
} from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { utcDate } from '../setTexts';
import type { Protection } from './useProjectSets';
import { SoundQuestionPanel, type PendingSoundQuestion } from '../../view/SoundQuestionPanel';

const closeProps = { closeButtonProps: { 'aria-label': 'Close' } };

function lockable(busy: boolean) {
  return { closeOnClickOutside: !busy, closeOnEscape: !busy, withCloseButton: !busy };
}

function NameForm(props: {
  initial: string;
  placeholder: string;
  submit: string;
  onCancel(): void;
  onSubmit(name: string): void;
  requireName?: boolean;
  busy?: boolean;
  children?: ReactNode;
}) {
  const [name, setName] = useState(props.initial);
  const blocked = (props.requireName ?? true) && !name.trim();
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        if (!blocked && !props.busy) props.onSubmit(name);
      }}
    >
      <Stack>
        {props.children}
        <TextInput
          label="Set Name"
          placeholder={props.placeholder}
          value={name}
          disabled={props.busy}
          onChange={(e) => setName(e.currentTarget.value)}
          data-autofocus
        />
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onCancel} disabled={props.busy}>
            Cancel
          </Button>
          <Button type="submit" disabled={blocked} loading={props.busy}>
            {props.submit}
          </Button>
        </Group>
      </Stack>
    </form>
  );
}

export function NewSetDialog(props: { onClose(): void; onCreate(name: string): void }) {
  return (
    <Modal opened onClose={props.onClose} title="New Set" {...closeProps}>
      <NameForm
        initial=""
        placeholder="e.g. Friday night gig"
        submit="Create Set"
        onCancel={props.onClose}
        onSubmit={props.onCreate}
      />
    </Modal>
  );
}

export function RenameSetDialog(props: {
  name: string;
  onClose(): void;
  onRename(name: string): void;
}) {
  return (
    <Modal opened onClose={props.onClose} title="Rename Set" {...closeProps}>
      <NameForm
        initial={props.name}
        placeholder="Enter a new name"
        submit="Rename"
        onCancel={props.onClose}
        onSubmit={props.onRename}
      />
    </Modal>
  );
}

export function DeleteSetDialog(props: { onClose(): void; onDelete(): void }) {
  return (
    <Modal opened onClose={props.onClose} title="Delete Set" {...closeProps}>
      <Stack>
        <Text size="sm">
          Are you sure you want to delete this set? The projects it references stay in your library.
          This cannot be undone.
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose}>
            Cancel
          </Button>
          <Button color="red" onClick={props.onDelete}>
            Delete Set
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function CaptureDialog(props: {
  busy: boolean;
  progress: number;
  onClose(): void;
  onCapture(name: string): void;
}) {
  return (
    <Modal
      opened
      onClose={() => !props.busy && props.onClose()}
      title="Capture Device as a Set"
      {...lockable(props.busy)}
      {...closeProps}
    >
      <NameForm
        initial={`Device capture ${utcDate()}`}
        placeholder="e.g. Friday night gig"
        submit="Capture"
        busy={props.busy}
        onCancel={props.onClose}
        onSubmit={props.onCapture}
      >
        <Text size="sm">
          This reads the projects currently on your device into your library and creates a new set
          from them, in slot order. Your device is not changed.
        </Text>
        {props.busy && (
          <Stack gap={4}>
            <Text size="sm">Reading the current device projects...</Text>
            <Progress value={props.progress} aria-label="Capture progress" />
          </Stack>
        )}
      </NameForm>
    </Modal>
  );
}

const LOAD_BUTTON: Record<Protection, string> = {
  backup: 'Back up & Load',
  snapshot: 'Snapshot & Load',
  skip: 'Load Anyway',
};

export function LoadSetDialog(props: {
  setName: string;
  isDesktop: boolean;
  mismatch: string | null;
  busy: boolean;
  phase: string | null;
  progress: number;
  /** Asked before the load writes anything, when some pads would not find their sounds. */
  question: PendingSoundQuestion | null;
  onClose(): void;
  onLoad(protection: Protection, snapshotName: string): void;
}) {
  const [protection, setProtection] = useState<Protection>(props.isDesktop ? 'backup' : 'snapshot');
  const [snapshotName, setSnapshotName] = useState(`Device snapshot ${utcDate()}`);
  return (
    <Modal
      opened
      onClose={() => !props.busy && props.onClose()}
      title="Load Set to Device"
      {...lockable(props.busy)}
      {...closeProps}
    >
      <Stack>
        <Text size="sm">
          Loading {props.setName} will replace the projects currently on your device. Because I
          cannot tell which of those are already saved, protecting the device first is recommended.
        </Text>
        {props.mismatch && (
          <Alert color="orange" title="Device type mismatch">
            {props.mismatch}
          </Alert>
        )}
        <Radio.Group
          label="Before overwriting"
          value={protection}
          onChange={(value) => setProtection(value as Protection)}
        >
          <Stack gap="xs" mt={6}>
            {props.isDesktop && (
              <Radio
                value="backup"
                disabled={props.busy}
                label="Full device backup (recommended)"
                description="Save everything — all sounds and projects — as one one-click-restorable backup in your library."
              />
            )}
            <Radio
              value="snapshot"
              disabled={props.busy}
              label="Snapshot projects to my library"
              description="Save just the current device projects as reusable library projects (a new set)."
            />
            <Radio
              value="skip"
              disabled={props.busy}
              label="Skip (not recommended)"
              description="Overwrite the device without protecting what is on it."
            />
          </Stack>
        </Radio.Group>
        {protection === 'snapshot' && (
          <TextInput
            label="Snapshot Name"
            value={snapshotName}
            disabled={props.busy}
            onChange={(e) => setSnapshotName(e.currentTarget.value)}
          />
        )}
        {props.question && <SoundQuestionPanel question={props.question} />}
        {props.busy && props.phase && !props.question && (
          <Stack gap={4}>
            <Text size="sm">{props.phase}</Text>
            <Progress value={props.progress} aria-label="Load progress" />
          </Stack>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose} disabled={props.busy}>
            Cancel
          </Button>
          <Button
            color={protection === 'skip' ? 'red' : undefined}
            disabled={!!props.mismatch}
            loading={props.busy}
            onClick={() => props.onLoad(protection, snapshotName)}
          >
            {LOAD_BUTTON[protection]}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
