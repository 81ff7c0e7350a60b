// Search box with its result counter, "Select"/"Done", the filter builder and the undo
// control.
import { Button, CloseButton, Group, Text, TextInput } from '@mantine/core';
import type { RefObject } from 'react';
import type { SlotFilter } from '../model/slotFilters';
import { FILE_MANAGER_HELP as HELP, selectModeHelp, undoHelp } from './fileManagerHelp';
import { Hover } from './PageOptions';
import { SlotFilterBar } from './SlotFilterBar';

export interface SlotSearchBarProps {
  searchRef: RefObject<HTMLInputElement | null>;
  query: string;
  onQuery: (query: string) => void;
  /** Enter (or Shift+Enter) in the search box: jump to the next (previous) match. */
  onJump: (backwards: boolean) => void;
  /** "i/n" or "No results" while a search is typed. */
  resultText: string | null;
  filters: SlotFilter[];
  onFilters: (filters: SlotFilter[]) => void;
  /** "Select"/"Done" is offered. */
  canSelect: boolean;
  selectMode: boolean;
  onSelectMode: () => void;
  /**
   * What the newest undo entry undoes (`undoWhat`) and the history's length; null hides the
   * control. The button names it, so Undo never undoes something the user did not see named.
   */
  undo: { what: string; entries: number } | null;
  onUndo: () => void;
  apple: boolean;
}

export function SlotSearchBar({ searchRef, ...props }: SlotSearchBarProps) {
  const { undo } = props;
  return (
    <Group gap="xs" wrap="wrap">
      <Hover entry={HELP.search}>
        <TextInput
          ref={searchRef}
          size="xs"
          aria-label="Search samples"
          placeholder="Search samples..."
          data-tour="file-manager.search"
          value={props.query}
          onChange={(e) => props.onQuery(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') props.onJump(e.shiftKey);
            if (e.key === 'Escape') {
              props.onQuery('');
              e.currentTarget.blur();
            }
          }}
          rightSection={
            props.query ? (
              <CloseButton size="xs" aria-label="Clear search" onClick={() => props.onQuery('')} />
            ) : null
          }
        />
      </Hover>
      {props.resultText !== null && (
        <Text size="xs" c="dimmed">
          {props.resultText}
        </Text>
      )}
      <SlotFilterBar filters={props.filters} onChange={props.onFilters} />
      {props.canSelect && (
        <Hover entry={selectModeHelp(props.selectMode)}>
          <Button
            size="xs"
            variant={props.selectMode ? 'light' : 'default'}
            data-tour="file-manager.select"
            onClick={props.onSelectMode}
          >
            {props.selectMode ? 'Done' : 'Select'}
          </Button>
        </Hover>
      )}
      {undo && (
        <Hover entry={undoHelp(undo.what, undo.entries, props.apple)}>
          <Button
            size="xs"
            variant="default"
            title={`Undo ${undo.what} (${props.apple ? '⌘Z' : 'Ctrl+Z'})`}
            onClick={props.onUndo}
          >
            Undo {undo.what}
          </Button>
        </Hover>
      )}
    </Group>
  );
}
