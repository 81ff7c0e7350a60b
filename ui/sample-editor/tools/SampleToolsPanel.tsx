// The tools panel: one-click and dialog tools for the target sample, undo and redo, and
// "Apply to all" for the list layouts.
import { Badge, Button, Group, Menu, Paper, Switch, Tooltip } from '@mantine/core';
import { useState } from 'react';
import type { FadeCurve } from '../../audio';
import { isListMode } from '../state/initialState';
import { BatchConfirm } from './BatchConfirm';
import { ChopDialog } from './ChopDialog';
import { CompressorDialog, EqDialog, GateDialog } from './EffectDialogs';
import { FadeDialog, NormalizeDialog, StretchDialog } from './LevelDialogs';
import type { ToolOperation } from './operations';
import { TRIM_DISABLED_HINT, canTrimToMarkers } from './trimRules';
import type { EditorTools } from './useEditorTools';
import { UndoRedoButtons } from './UndoRedoButtons';
import { type ViewControls, ViewControlsGroup } from './ViewControlsGroup';

type DialogName = 'normalize' | 'chop' | 'stretch' | 'compressor' | 'gate' | 'eq';

export function SampleToolsPanel({
  tools,
  showTrimToMarkers = true,
  view,
}: {
  tools: EditorTools;
  showTrimToMarkers?: boolean;
  view?: ViewControls;
}) {
  const [dialog, setDialog] = useState<DialogName | null>(null);
  const [fade, setFade] = useState<'In' | 'Out' | null>(null);
  const [applyToAll, setApplyToAll] = useState(false);
  const [pendingBatch, setPendingBatch] = useState<ToolOperation | null>(null);
  const sample = tools.selectedSample;
  const buffer = sample?.audioBuffer ?? null;
  const disabled = tools.isProcessing || !buffer;
  const listMode = isListMode(tools.editorMode);
  const offerAll = listMode && tools.allSamples.length >= 2;
  const toAll = offerAll && applyToAll;
  const close = () => setDialog(null);

  // Operations that can run on the whole list wait for a confirmation when "Apply to all" is on.
  const runOrConfirm = (op: ToolOperation) => {
    if (toAll) setPendingBatch(op);
    else void tools.onApplyEffect(op);
  };
  const trimmable =
    !!sample && !!buffer && canTrimToMarkers({ ...sample, duration: buffer.duration });

  return (
    <Paper withBorder p="xs" radius="md" data-testid="sample-tools-panel">
      <Group gap="xs" wrap="wrap">
        <UndoRedoButtons tools={tools} />
        <Button
          size="xs"
          variant="default"
          disabled={disabled}
          onClick={() => setDialog('normalize')}
        >
          Normalise
        </Button>
        <Tooltip label="Reverse audio">
          <Button
            size="xs"
            variant="default"
            disabled={disabled}
            onClick={() => runOrConfirm({ kind: 'reverse' })}
          >
            Reverse
          </Button>
        </Tooltip>
        <Menu>
          <Menu.Target>
            <Button size="xs" variant="default" disabled={disabled}>
              Fades
            </Button>
          </Menu.Target>
          <Menu.Dropdown>
            <Menu.Item onClick={() => setFade('In')}>Fade In...</Menu.Item>
            <Menu.Item onClick={() => setFade('Out')}>Fade Out...</Menu.Item>
            <Menu.Item onClick={() => void tools.onFadeIn(0.005, 'linear')}>
              Quick Fade In (5ms)
            </Menu.Item>
            <Menu.Item onClick={() => void tools.onFadeOut(0.005, 'linear')}>
              Quick Fade Out (5ms)
            </Menu.Item>
          </Menu.Dropdown>
        </Menu>
        {listMode && (
          <Button size="xs" variant="default" disabled={disabled} onClick={() => setDialog('chop')}>
            Chop
          </Button>
        )}
        {showTrimToMarkers && (
          <Tooltip label={trimmable ? 'Trim to Markers' : TRIM_DISABLED_HINT}>
            <Button
              size="xs"
              variant="default"
              disabled={disabled || !trimmable}
              onClick={tools.onTrimToMarkers}
            >
              Trim to Markers
            </Button>
          </Tooltip>
        )}
        <Tooltip label="Detect pitch / root note">
          <Button
            size="xs"
            variant="default"
            disabled={disabled}
            onClick={() => void tools.onDetectPitch()}
          >
            Detect Pitch
          </Button>
        </Tooltip>
        <Tooltip label="Optimise loop points">
          <Button
            size="xs"
            variant="default"
            disabled={disabled}
            onClick={() => void tools.onOptimizeLoop()}
          >
            Optimise Loop
          </Button>
        </Tooltip>
        <Menu>
          <Menu.Target>
            <Button size="xs" variant="default" disabled={disabled}>
              Snap to Zero Crossing
            </Button>
          </Menu.Target>
          <Menu.Dropdown>
            <Menu.Item onClick={() => tools.onSnapToZeroCrossing('inPoint')}>
              Snap In Point
            </Menu.Item>
            <Menu.Item onClick={() => tools.onSnapToZeroCrossing('outPoint')}>
              Snap Out Point
            </Menu.Item>
            <Menu.Item onClick={() => tools.onSnapToZeroCrossing('loopStart')}>
              Snap Loop Start
            </Menu.Item>
            <Menu.Item onClick={() => tools.onSnapToZeroCrossing('loopEnd')}>
              Snap Loop End
            </Menu.Item>
          </Menu.Dropdown>
        </Menu>
        <Tooltip label="Time stretch">
          <Button
            size="xs"
            variant="default"
            disabled={disabled}
            onClick={() => setDialog('stretch')}
          >
            Stretch
          </Button>
        </Tooltip>
        <Menu>
          <Menu.Target>
            <Button size="xs" variant="default" disabled={disabled}>
              Effects
            </Button>
          </Menu.Target>
          <Menu.Dropdown>
            <Menu.Item onClick={() => setDialog('compressor')}>Compressor...</Menu.Item>
            <Menu.Item onClick={() => setDialog('gate')}>Gate...</Menu.Item>
            <Menu.Item onClick={() => setDialog('eq')}>EQ...</Menu.Item>
            <Menu.Item onClick={() => void tools.onTrimSilence()}>Trim Silence</Menu.Item>
            <Menu.Item onClick={() => void tools.onApplyEffect({ kind: 'warmth' })}>
              Add Warmth
            </Menu.Item>
            <Menu.Item onClick={() => void tools.onApplyEffect({ kind: 'noise' })}>
              Reduce Noise
            </Menu.Item>
          </Menu.Dropdown>
        </Menu>
        {offerAll && (
          <Switch
            size="sm"
            label="Apply to all"
            checked={applyToAll}
            onChange={(e) => setApplyToAll(e.currentTarget.checked)}
          />
        )}
        {tools.isProcessing && (
          <Badge color="blue" variant="light">
            Processing...
          </Badge>
        )}
        {view && <ViewControlsGroup view={view} />}
      </Group>

      <NormalizeDialog
        opened={dialog === 'normalize'}
        onClose={close}
        onApply={(mode, level) => runOrConfirm({ kind: 'normalize', mode, level })}
      />
      <FadeDialog
        direction={fade}
        onClose={() => setFade(null)}
        onApply={(d, seconds, curve: FadeCurve) =>
          runOrConfirm({ kind: d === 'In' ? 'fadeIn' : 'fadeOut', seconds, curve })
        }
      />
      {dialog === 'chop' && buffer && (
        <ChopDialog
          opened
          onClose={close}
          mode={tools.editorMode}
          duration={buffer.duration}
          onAutoChop={(s) => void tools.onAutoChop(s)}
          onEqualChop={(n) => void tools.onEqualChop(n)}
        />
      )}
      <StretchDialog
        opened={dialog === 'stretch'}
        onClose={close}
        onApply={(f) => void tools.onTimeStretch(f)}
      />
      <CompressorDialog
        opened={dialog === 'compressor'}
        onClose={close}
        onApply={(threshold, ratio) =>
          void tools.onApplyEffect({ kind: 'compressor', threshold, ratio })
        }
      />
      <GateDialog
        opened={dialog === 'gate'}
        onClose={close}
        onApply={(threshold) => void tools.onApplyEffect({ kind: 'gate', threshold })}
      />
      <EqDialog
        opened={dialog === 'eq'}
        onClose={close}
        onApply={(bands) => runOrConfirm({ kind: 'eq', bands })}
      />
      <BatchConfirm
        operation={pendingBatch}
        samples={tools.batchItems}
        onCancel={() => setPendingBatch(null)}
        onConfirm={(op) => {
          setPendingBatch(null);
          void tools.onBatchProcess(op);
        }}
      />
    </Paper>
  );
}
