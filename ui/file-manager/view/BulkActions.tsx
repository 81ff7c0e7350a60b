// The actions on the selected slots: buttons on wide windows, one "Actions (<n>)" menu on
// narrow ones.
import { Button, Group, Menu, Paper, Text } from '@mantine/core';
import { bulkHelp, type HelpEntry } from './fileManagerHelp';
import { Hover } from './PageOptions';
import { useDangerColor } from './SlotRowMenu';

export interface BulkActionsProps {
  count: number;
  disabled: boolean;
  narrow: boolean;
  /** Phones get a bar at the bottom of the screen: "Download" and "More". */
  phone: boolean;
  onDownload: () => void;
  onExportZip: () => void;
  onRename: () => void;
  onOptimise: () => void;
  onDelete: () => void;
  /** Absent when no batch processor is available. */
  onBatchProcess?: () => void;
  /** Absent when sample packs are not available. */
  onSaveAsPack?: () => void;
}

interface BulkAction {
  label: string;
  help: HelpEntry;
  run: () => void;
  danger?: boolean;
}

function bulkActionList(props: BulkActionsProps): BulkAction[] {
  const n = props.count;
  const help = bulkHelp(n);
  const list: (BulkAction | false | undefined)[] = [
    { label: `Download (${n})`, help: help.download, run: props.onDownload },
    n > 1 && { label: 'Rename', help: help.rename, run: props.onRename },
    n > 1 && { label: 'Export ZIP', help: help.zip, run: props.onExportZip },
    props.onSaveAsPack && { label: 'Save as Pack...', help: help.pack, run: props.onSaveAsPack },
    { label: `Optimise (${n})`, help: help.optimise, run: props.onOptimise },
    props.onBatchProcess && {
      label: `Batch Process (${n})`,
      help: help.batchProcess,
      run: props.onBatchProcess,
    },
    { label: `Delete (${n})`, help: help.delete, run: props.onDelete, danger: true },
  ];
  return list.filter((a): a is BulkAction => !!a);
}

export function BulkActions(props: BulkActionsProps) {
  const actions = bulkActionList(props);
  const danger = useDangerColor();
  const menu = (label: string) => (
    <Menu position="bottom-start" withinPortal>
      <Menu.Target>
        <Button size="xs" variant="light" disabled={props.disabled}>
          {label}
        </Button>
      </Menu.Target>
      <Menu.Dropdown>
        {actions.map((a) => (
          <Hover key={a.label} entry={a.help}>
            <Menu.Item color={a.danger ? danger : undefined} onClick={a.run}>
              {a.label}
            </Menu.Item>
          </Hover>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
  if (props.phone)
    return (
      <Paper
        withBorder
        shadow="md"
        p="xs"
        pos="fixed"
        bottom={0}
        left={0}
        right={0}
        style={{ zIndex: 150 }}
      >
        <Group justify="space-between">
          <Text size="sm">{props.count} selected</Text>
          <Group gap="xs">
            <Button size="xs" variant="light" disabled={props.disabled} onClick={props.onDownload}>
              Download
            </Button>
            {menu('More')}
          </Group>
        </Group>
      </Paper>
    );
  if (props.narrow) return <Group>{menu(`Actions (${props.count})`)}</Group>;
  return (
    <Group gap="xs">
      {actions.map((a) => (
        <Hover key={a.label} entry={a.help}>
          <Button
            size="xs"
            variant="light"
            color={a.danger ? 'red' : undefined}
            disabled={props.disabled}
            onClick={a.run}
          >
            {a.label}
          </Button>
        </Hover>
      ))}
    </Group>
  );
}
