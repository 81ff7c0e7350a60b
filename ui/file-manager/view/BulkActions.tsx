// The actions on the selected slots, shown above the table while slots are selected.
import { Button, Group, Text } from '@mantine/core';

export interface BulkActionsProps {
  count: number;
  disabled: boolean;
  canSaveToFolder: boolean;
  onDownloadZip: () => void;
  onDownloadToFolder: () => void;
  onRename: () => void;
  onOptimise: () => void;
  onDelete: () => void;
  onClear: () => void;
  /** Absent when no batch processor is available. */
  onBatchProcess?: () => void;
  /** Absent when sample packs are not available. */
  onSaveAsPack?: () => void;
}

export function BulkActions(props: BulkActionsProps) {
  const { count: n, disabled } = props;
  const samples = `${n} selected ${n === 1 ? 'sample' : 'samples'}`;
  return (
    <Group gap="xs">
      <Text size="sm">{n} selected</Text>
      <Button size="xs" variant="light" disabled={disabled} onClick={props.onDownloadZip}>
        Download ZIP ({n})
      </Button>
      {props.canSaveToFolder && (
        <Button size="xs" variant="light" disabled={disabled} onClick={props.onDownloadToFolder}>
          Download to folder ({n})
        </Button>
      )}
      {n > 1 && (
        <Button
          size="xs"
          variant="light"
          disabled={disabled}
          title={`Rename all ${n} selected samples using a pattern. Supports tokens like {n}, {nn}, {name} and {slot}.`}
          onClick={props.onRename}
        >
          Rename
        </Button>
      )}
      {props.onSaveAsPack && (
        <Button
          size="xs"
          variant="light"
          disabled={disabled}
          title={`Save the ${samples} as a local Sample Pack you can push to any EP device later.`}
          onClick={props.onSaveAsPack}
        >
          Save as Pack...
        </Button>
      )}
      <Button
        size="xs"
        variant="light"
        disabled={disabled}
        title="Shrink the selected samples.  In the dialog you can sum stereo to mono (optional) and set a maximum sample rate; 24-bit samples are also brought down to 16-bit.  This rewrites the samples in place."
        onClick={props.onOptimise}
      >
        Optimise ({n})
      </Button>
      {props.onBatchProcess && (
        <Button
          size="xs"
          variant="light"
          disabled={disabled}
          title="Load the selected samples into the Batch Processor, where you can pitch shift, normalise, change bit depth and more, then write the results back to the device."
          onClick={props.onBatchProcess}
        >
          Batch Process ({n})
        </Button>
      )}
      <Button size="xs" variant="light" color="red" disabled={disabled} onClick={props.onDelete}>
        Delete ({n})
      </Button>
      <Button size="xs" variant="subtle" onClick={props.onClear}>
        Clear selection
      </Button>
    </Group>
  );
}
