// The category tabs with their slot counts and ROM marks, and the field that renames a tab.
import { Button, Group, Tabs, TextInput } from '@mantine/core';
import { LineIcon } from '../../core';
import type { SlotCategory } from '../model/slotModel';
import { FILE_MANAGER_HELP as HELP } from './fileManagerHelp';
import { Hover } from './PageOptions';
import type { SlotAndTabRename } from './useSlotAndTabRename';

export interface SlotTabsProps {
  categories: readonly SlotCategory[];
  active: string;
  counts: Record<string, number>;
  onChange: (tab: string | null) => void;
  names: SlotAndTabRename;
  /** Drag handlers of a tab, so that holding a dragged row over it switches to it. */
  tabDrag?: (tab: string) => object;
}

// a padlock, drawn rather than typed: many systems have no font with the emoji
const LOCK = 'M6 11h12v9H6z M8 11V7a4 4 0 0 1 8 0v4';

export function SlotTabs(props: SlotTabsProps) {
  const { names } = props;
  return (
    <>
      <Hover entry={HELP.tabs}>
        <Tabs value={props.active} onChange={props.onChange}>
          <Tabs.List data-tour="file-manager.tabs">
            {props.categories.map((c) => (
              <Tabs.Tab
                key={c.name}
                value={c.name}
                title={`Slots ${c.start}-${c.end} · ${props.counts[c.name] ?? 0} used${c.rom ? ' · ROM (read-only factory content)' : ''} · Double-click to rename`}
                onDoubleClick={() => names.handleTabDoubleClick(c.name)}
                {...props.tabDrag?.(c.name)}
              >
                {names.customTabNames[c.name] ?? c.name}
                {c.rom && (
                  <span style={{ marginLeft: 4, verticalAlign: 'middle' }}>
                    <LineIcon d={LOCK} size="0.85em" label="ROM bank, read-only" />
                  </span>
                )}
              </Tabs.Tab>
            ))}
          </Tabs.List>
        </Tabs>
      </Hover>
      {names.editingTab && (
        <Group gap="xs" p="xs" align="flex-end">
          <TextInput
            size="xs"
            label={`Name for the ${names.editingTab} tab`}
            maxLength={12}
            autoFocus
            onFocus={(e) => e.currentTarget.select()}
            value={names.editingTabName}
            onChange={(e) => names.setEditingTabName(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') names.handleTabRenameConfirm();
              if (e.key === 'Escape') names.handleTabRenameCancel();
            }}
          />
          <Button size="xs" onClick={names.handleTabRenameConfirm}>
            Save
          </Button>
          <Button size="xs" variant="default" onClick={names.handleTabRenameCancel}>
            Cancel
          </Button>
          {names.customTabNames[names.editingTab] && (
            <Button
              size="xs"
              variant="subtle"
              aria-label={`Reset ${names.customTabNames[names.editingTab]} to ${names.editingTab}`}
              onClick={names.handleTabResetToDefault}
            >
              Reset to default
            </Button>
          )}
        </Group>
      )}
    </>
  );
}
