// Asks what to do with a source over 40 seconds, when it is added (or when a run meets one that
// was never answered); nothing is chosen for the user unless they asked for their choice to be
// remembered.
import { Alert, Button, Checkbox, Group, Modal, Radio, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { HelpHover } from '../../core';
import { pitchUpOctaves } from '../pipeline/shaping';
import { useBatchRunner } from '../runner/useBatchRunner';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import type { LongSampleDecision } from '../state/types';
import { longSampleTexts } from './viewText';

// Kept while the screen stays open: the last choice and box are offered again.
let lastChoice: LongSampleDecision = 'auto_split';
let lastRemember: boolean | null = null;

export function LongSampleModal() {
  const { state, dispatch } = useBatchProcessor();
  const { handleLongSampleDecision, cancelLongSample } = useBatchRunner();
  const item = state.longSampleDecisionItem;
  const [remember, setRemember] = useState(lastRemember ?? state.longSampleHandling.rememberChoice);
  // Each question starts without an answer, unless the last one is to be remembered.
  const [picked, setPicked] = useState<{ id: string; choice: LongSampleDecision } | null>(null);
  const remembered = lastRemember ? lastChoice : null;
  const offered = (value: LongSampleDecision | null) =>
    value === 'pitch_up' && item && pitchUpOctaves(item.duration) === null ? null : value;
  const choice = picked && picked.id === item?.id ? picked.choice : offered(remembered);
  const setChoice = (value: LongSampleDecision) =>
    item && setPicked({ id: item.id, choice: value });
  const open = state.showLongSampleModal && item !== null;
  const texts = item ? longSampleTexts(item.filename, item.duration) : null;
  const cancel = () => void cancelLongSample();
  const confirm = () => {
    if (!item || !choice) return;
    lastChoice = choice;
    lastRemember = remember;
    if (remember !== state.longSampleHandling.rememberChoice) {
      dispatch({ type: 'SET_LONG_SAMPLE_HANDLING', payload: { rememberChoice: remember } });
    }
    void handleLongSampleDecision(item.id, choice);
  };
  const option = (value: LongSampleDecision, label: string, text: string, disabled = false) => (
    <Radio value={value} label={label} description={text} disabled={disabled} />
  );
  return (
    <Modal
      opened={open}
      onClose={cancel}
      title="Long Sample Detected"
      size="lg"
      closeButtonProps={{ 'aria-label': 'Close' }}
    >
      {texts && (
        <Stack>
          <Alert color="yellow">
            <Text size="sm">{texts.warning}</Text>
            <Text size="sm">{texts.limit}</Text>
          </Alert>
          <Radio.Group
            label="How to handle the long sample"
            value={choice}
            onChange={(v) => setChoice(v as LongSampleDecision)}
            required
          >
            <Stack gap="sm" mt="xs">
              {option('auto_split', 'Auto-split into 40-second chunks', texts.split)}
              {option('pitch_up', texts.pitchLabel, texts.pitch, !texts.pitchFits)}
              {option(
                'trim',
                'Trim to 40 seconds',
                'Cuts off everything after 40 seconds. Original content will be lost.',
              )}
              {option(
                'skip',
                'Skip this sample',
                'Do not process this file. It will be marked as an error.',
              )}
            </Stack>
          </Radio.Group>
          <HelpHover
            title="Remember my choice"
            text="When enabled, this choice will be applied automatically to all future long samples without asking again."
          >
            <Checkbox
              label="Remember my choice for all long samples"
              description="If enabled, this choice will be applied to all future long samples automatically."
              checked={remember}
              onChange={(e) => setRemember(e.currentTarget.checked)}
            />
          </HelpHover>
          <Group justify="flex-end">
            <Button variant="default" onClick={cancel}>
              Cancel
            </Button>
            <Button onClick={confirm} disabled={!choice}>
              Confirm
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}
