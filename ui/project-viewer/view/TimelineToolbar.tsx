// Transport, zoom and display controls above the timeline.
import { ActionIcon, Badge, Button, Group, Menu, Switch, Text, Tooltip } from '@mantine/core';
import type { FxSettings } from '../../project-codec';
import { describeEffect } from '../engine/fxChains';
import type { SceneTransitionMode } from '../engine/useProjectPlayback';
import {
  AUTOMATION_PARAMS,
  type AutomationParam,
  automationColor,
  automationLabel,
} from '../model/automation';
import { MAX_ZOOM, MIN_ZOOM } from '../model/timelineMaths';
import { formatZoom } from './visibleRange';

export const TOOLBAR_INFO_TOOLTIP =
  'Timeline preview and stem export use WebAudio and approximate the device.  EP hardware uses its own audio chain, so output here will sound similar but not identical to playback from the unit.';

export interface TimelineToolbarProps {
  isPlaying: boolean;
  isPaused: boolean;
  previewSounding: boolean;
  onTogglePlay(): void;
  onStop(): void;
  zoom: number;
  onZoomStep(direction: 'in' | 'out'): void;
  onZoomReset(): void;
  onFit(): void;
  displayMode: 'overlay' | 'lanes';
  onDisplayMode(mode: 'overlay' | 'lanes'): void;
  visibleParams: ReadonlySet<AutomationParam>;
  onToggleParam(param: AutomationParam): void;
  onShowAllParams(show: boolean): void;
  pianoRoll: boolean;
  onTogglePianoRoll(): void;
  transitionMode: SceneTransitionMode;
  onTransitionMode(mode: SceneTransitionMode): void;
  fxSettings: FxSettings | null | undefined;
  deviceName: string;
  effectOn: boolean;
  onEffectOn(on: boolean): void;
}

function EffectControls(props: TimelineToolbarProps) {
  const effect = describeEffect(props.fxSettings, props.deviceName);
  if (effect.type === 0 || effect.label === 'OFF') {
    return (
      <Tooltip label="No effect active (FX OFF)">
        <Badge variant="default">FX OFF</Badge>
      </Tooltip>
    );
  }
  const x = Math.round(effect.x * 100);
  const y = Math.round(effect.y * 100);
  const tooltip = props.effectOn
    ? `Effect: ${effect.label} — ${effect.xName}: ${x}%, ${effect.yName}: ${y}%`
    : `Effect bypassed for preview — playing dry (${effect.label} configured)`;
  return (
    <Group gap={6}>
      <Tooltip label={tooltip}>
        <Badge variant={props.effectOn ? 'light' : 'default'}>
          {`${effect.label} | ${effect.xName}: ${x}% | ${effect.yName}: ${y}%`}
        </Badge>
      </Tooltip>
      <Switch
        size="xs"
        label="FX"
        checked={props.effectOn}
        onChange={(e) => props.onEffectOn(e.currentTarget.checked)}
        aria-label={
          props.effectOn
            ? 'Bypass the master effect to hear the project dry'
            : 'Enable the master effect'
        }
      />
    </Group>
  );
}

export function TimelineToolbar(props: TimelineToolbarProps) {
  const { isPlaying, isPaused, zoom } = props;
  const playTooltip = isPlaying ? 'Pause (Space)' : isPaused ? 'Resume (Space)' : 'Play (Space)';
  const playLabel = isPlaying ? 'Pause playback' : isPaused ? 'Resume playback' : 'Play project';
  const immediate = props.transitionMode === 'immediate';
  return (
    <Group gap="sm" wrap="wrap" data-tour="project-viewer.toolbar">
      <Group gap={4}>
        <Tooltip label={playTooltip}>
          <ActionIcon
            variant="filled"
            size="lg"
            aria-label={playLabel}
            onClick={props.onTogglePlay}
          >
            {isPlaying ? '❚❚' : '▶'}
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Stop (Esc)">
          <ActionIcon
            variant="default"
            size="lg"
            aria-label="Stop"
            onClick={props.onStop}
            disabled={!isPlaying && !isPaused && !props.previewSounding}
          >
            ■
          </ActionIcon>
        </Tooltip>
        {(isPlaying || isPaused) && (
          <Text size="sm" fw={600} data-testid="transport-status">
            {isPlaying ? 'Playing' : 'Paused'}
          </Text>
        )}
      </Group>
      <Group gap={4}>
        <Tooltip label="Zoom out (- or Ctrl−)">
          <ActionIcon
            variant="default"
            aria-label="Zoom out"
            onClick={() => props.onZoomStep('out')}
            disabled={zoom <= MIN_ZOOM}
          >
            −
          </ActionIcon>
        </Tooltip>
        <Tooltip label="Reset zoom (Ctrl+0)">
          <Button
            variant="subtle"
            size="compact-sm"
            onClick={props.onZoomReset}
            data-testid="zoom-value"
          >
            {formatZoom(zoom)}
          </Button>
        </Tooltip>
        <Tooltip label="Zoom in (+ or Ctrl+)">
          <ActionIcon
            variant="default"
            aria-label="Zoom in"
            onClick={() => props.onZoomStep('in')}
            disabled={zoom >= MAX_ZOOM}
          >
            +
          </ActionIcon>
        </Tooltip>
        <Button variant="default" size="compact-sm" onClick={props.onFit}>
          Fit scene to window
        </Button>
      </Group>
      <Menu closeOnItemClick={false}>
        <Menu.Target>
          <Button variant="default" size="compact-sm">
            Automation
          </Button>
        </Menu.Target>
        <Menu.Dropdown>
          <Menu.Label>Display Mode</Menu.Label>
          <Menu.Item
            onClick={() => props.onDisplayMode('overlay')}
            rightSection={props.displayMode === 'overlay' ? '✓' : null}
          >
            Show as Overlay
          </Menu.Item>
          <Menu.Item
            onClick={() => props.onDisplayMode('lanes')}
            rightSection={props.displayMode === 'lanes' ? '✓' : null}
          >
            Show as Lanes
          </Menu.Item>
          <Menu.Divider />
          <Menu.Label>Parameters</Menu.Label>
          {AUTOMATION_PARAMS.map((param) => (
            <Menu.Item
              key={param}
              onClick={() => props.onToggleParam(param)}
              leftSection={
                <span
                  style={{
                    display: 'inline-block',
                    width: 10,
                    height: 10,
                    borderRadius: 2,
                    background: automationColor(param),
                  }}
                />
              }
              rightSection={props.visibleParams.has(param) ? '✓' : null}
            >
              {automationLabel(param)}
            </Menu.Item>
          ))}
          <Menu.Divider />
          <Menu.Item onClick={() => props.onShowAllParams(true)}>Show All</Menu.Item>
          <Menu.Item onClick={() => props.onShowAllParams(false)}>Hide All</Menu.Item>
        </Menu.Dropdown>
      </Menu>
      <Tooltip label={props.pianoRoll ? 'Hide Piano Roll' : 'Show Piano Roll'}>
        <Button
          variant={props.pianoRoll ? 'filled' : 'default'}
          size="compact-sm"
          onClick={props.onTogglePianoRoll}
          aria-pressed={props.pianoRoll}
        >
          Piano Roll
        </Button>
      </Tooltip>
      <Tooltip
        label={
          immediate
            ? 'Scene transition: Immediate (click jumps now)'
            : 'Scene transition: On End (waits for scene to finish)'
        }
      >
        <Button
          variant="default"
          size="compact-sm"
          onClick={() => props.onTransitionMode(immediate ? 'onEnd' : 'immediate')}
        >
          {immediate ? 'Scene change: Now' : 'Scene change: On End'}
        </Button>
      </Tooltip>
      <EffectControls {...props} />
      <Tooltip label={TOOLBAR_INFO_TOOLTIP} multiline w={320}>
        <ActionIcon
          variant="outline"
          radius="xl"
          size="sm"
          aria-label="About timeline playback accuracy"
        >
          <span style={{ fontWeight: 700, fontFamily: 'serif' }}>i</span>
        </ActionIcon>
      </Tooltip>
    </Group>
  );
}
