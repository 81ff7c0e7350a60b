// The "Save selection as Sample Pack" dialog: name and description, progress while the slots
// are read, and a cancel that removes the half-built pack.
import { Button, Group, Modal, Stack, Text, TextInput, Textarea } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { samplePacksRoute, sessionLog, errorText } from '../../core';
import type { FileManagerController } from '../loader/FileManagerController';
import { defaultPackName, saveSlotsAsPack } from '../operations/saveAsPack';

export function SaveAsPackModal(props: {
  /** The slots to save; null while the dialog is closed. */
  slots: number[] | null;
  onClose: () => void;
  controller: FileManagerController;
}) {
  const { slots, controller } = props;
  const navigate = useNavigate();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [progress, setProgress] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const token = useRef<{ cancelled: boolean } | null>(null);
  /** The name proposed at this opening: while the field still holds it, focus selects it. */
  const [proposed, setProposed] = useState('');
  const opened = slots !== null;

  // a fresh name and description at every opening
  const [openedFor, setOpenedFor] = useState<number[] | null>(null);
  if (slots !== openedFor) {
    setOpenedFor(slots);
    if (slots) {
      const name = defaultPackName(new Date());
      setName(name);
      setProposed(name);
      setDescription('');
    }
  }

  const n = slots?.length ?? 0;

  const save = async () => {
    const packName = name.trim();
    if (!packName || !slots) return;
    if (token.current) {
      sessionLog(
        'info',
        '[FileManager] Ignored re-entry on save-as-pack while another save is running',
      );
      return;
    }
    const chosen = slots.filter((s) => controller.rowOf(s));
    if (chosen.length === 0) {
      props.onClose();
      return;
    }
    const run = { cancelled: false };
    token.current = run;
    setSaving(true);
    controller.pauseMetadataLoading();
    try {
      const result = await saveSlotsAsPack({
        slots: chosen,
        name: packName,
        description,
        token: run,
        slotWav: (slot) => controller.slotWav(slot),
        onProgress: (i, count, label) =>
          setProgress(`Reading sample ${i} of ${count} — ${label}...`),
        notify: (notice) => notifications.show({ ...notice, withCloseButton: true }),
      });
      props.onClose();
      if (result.outcome === 'saved') {
        notifications.show({
          color: 'green',
          title: 'Pack saved',
          message: `${result.added} ${result.added === 1 ? 'sample' : 'samples'} saved to "${packName}".`,
          autoClose: 6000,
          withCloseButton: true,
        });
        const to = samplePacksRoute.to({ pack: result.packId });
        if (to) void navigate(to);
      }
    } catch (error) {
      controller.setError(errorText(error, 'Save as pack failed'));
    } finally {
      token.current = null;
      setSaving(false);
      setProgress(null);
      controller.onUserActionComplete();
    }
  };

  const cancel = () => {
    if (token.current) {
      sessionLog('info', '[FileManager] Save as pack cancelled by user');
      token.current.cancelled = true;
    } else props.onClose();
  };

  return (
    <Modal
      opened={opened}
      onClose={() => !saving && props.onClose()}
      closeOnEscape={!saving}
      closeOnClickOutside={!saving}
      withCloseButton={!saving}
      closeButtonProps={{ 'aria-label': 'Close the save as pack dialog' }}
      title="Save selection as Sample Pack"
    >
      <Stack>
        <Text size="sm">
          {n} {n === 1 ? 'sample' : 'samples'} will be saved locally. You can push this pack to any
          EP device later from the Sample Packs tool.
        </Text>
        {/* the typing goes to the name: the proposed one is selected, so a typed name replaces it */}
        <TextInput
          label="Pack name"
          value={name}
          disabled={saving}
          data-autofocus
          onFocus={(e) => {
            if (e.currentTarget.value === proposed) e.currentTarget.select();
          }}
          onChange={(e) => setName(e.currentTarget.value)}
        />
        <Textarea
          label="Description (optional)"
          value={description}
          disabled={saving}
          onChange={(e) => setDescription(e.currentTarget.value)}
        />
        {progress && (
          <Text size="sm" c="dimmed" aria-live="polite">
            {progress}
          </Text>
        )}
        <Group justify="flex-end">
          <Button
            variant={saving ? 'light' : 'default'}
            color={saving ? 'red' : undefined}
            onClick={cancel}
          >
            {saving ? 'Cancel download' : 'Cancel'}
          </Button>
          <Button disabled={!name.trim() || saving} loading={saving} onClick={() => void save()}>
            Save pack
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
