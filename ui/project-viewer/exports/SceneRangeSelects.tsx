// The "Start Scene" and "End Scene" pickers of the export dialogs; the end never precedes the start.
import { Group, Select } from '@mantine/core';
import { sceneChoices } from './sceneChoices';

export function SceneRangeSelects(props: {
  sceneCount: number;
  start: number;
  end: number;
  disabled: boolean;
  onChange(start: number, end: number): void;
}) {
  const { start, end } = props;
  const scenes = sceneChoices(props.sceneCount);
  return (
    <Group grow>
      <Select
        label="Start Scene"
        data={scenes}
        value={String(start)}
        allowDeselect={false}
        disabled={props.disabled}
        onChange={(value) => {
          const next = Number(value);
          props.onChange(next, Math.max(end, next));
        }}
      />
      <Select
        label="End Scene"
        data={scenes.filter((choice) => Number(choice.value) >= start)}
        value={String(end)}
        allowDeselect={false}
        disabled={props.disabled}
        onChange={(value) => props.onChange(start, Number(value))}
      />
    </Group>
  );
}
