// The waveform view's controls when the tools panel sits under it: snapping, loop, zoom.
import { ActionIcon, Group, Switch, Text } from '@mantine/core';
import { MAX_ZOOM } from '../../waveform';

export interface ViewControls {
  snap?: { on: boolean; onChange(on: boolean): void };
  loop?: { on: boolean; onChange(on: boolean): void };
  zoomLevel: number;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoomReset(): void;
}

export function ViewControlsGroup({ view }: { view: ViewControls }) {
  return (
    <Group gap={6} wrap="nowrap" ml="auto">
      {view.snap && (
        <Switch
          size="xs"
          label="Snap"
          checked={view.snap.on}
          onChange={(e) => view.snap?.onChange(e.currentTarget.checked)}
        />
      )}
      {view.loop && (
        <Switch
          size="xs"
          label="Loop"
          checked={view.loop.on}
          onChange={(e) => view.loop?.onChange(e.currentTarget.checked)}
        />
      )}
      <ActionIcon
        variant="default"
        aria-label="Zoom out"
        disabled={view.zoomLevel <= 1}
        onClick={view.onZoomOut}
      >
        −
      </ActionIcon>
      <Text size="xs" w={36} ta="center">
        {view.zoomLevel}x
      </Text>
      <ActionIcon
        variant="default"
        aria-label="Zoom in"
        disabled={view.zoomLevel >= MAX_ZOOM}
        onClick={view.onZoomIn}
      >
        +
      </ActionIcon>
      <ActionIcon
        variant="default"
        aria-label="Reset zoom"
        disabled={view.zoomLevel === 1}
        onClick={view.onZoomReset}
      >
        ⟲
      </ActionIcon>
    </Group>
  );
}
