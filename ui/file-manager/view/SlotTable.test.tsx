// The row controls of the slot table: what a blocked row calls its controls and why, and which
// rows keep their controls hidden until pointed at.
import { MantineProvider } from '@mantine/core';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { buildSlotMap } from '../model/slotModel';
import { SlotRowMenu } from './SlotRowMenu';
import { SlotTable, type SlotTableProps } from './SlotTable';

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

const file = (slot: number, name: string, described: boolean) => ({
  nodeId: 100 + slot,
  name: `${slot}.pcm`,
  size: 2000,
  isDirectory: false,
  flags: 0,
  slot,
  sampleName: name,
  metadata: described ? { name, channels: 1, samplerate: 46875 } : undefined,
  cachedAt: 0,
});

const noop = () => {};

function renderTable(change: Partial<SlotTableProps>) {
  const slotMap = buildSlotMap([file(1, 'kick', true), file(2, 'snare', false)]);
  const props: SlotTableProps = {
    rows: [1, 2, 3],
    slotMap,
    selected: new Set(),
    onToggle: noop,
    selectMode: false,
    tabSelection: 'none',
    onToggleTab: noop,
    loadingMetadata: false,
    playingSlot: null,
    bufferingSlot: null,
    restoring: null,
    busy: false,
    syncing: false,
    location: 'device',
    isRom: () => false,
    sortLabel: () => 'none',
    onSort: noop,
    onPlay: noop,
    onDownload: noop,
    onEdit: noop,
    onDelete: noop,
    onRowClick: noop,
    readOnly: false,
    rowDrag: () => ({}),
    dragSource: null,
    dropTarget: null,
    operation: null,
    upload: null,
    menu: (slot, blocked) => (
      <SlotRowMenu
        slot={slot}
        label={slotMap.get(slot)?.sampleName ?? `slot ${slot}`}
        occupied={slotMap.has(slot)}
        isPlaying={false}
        selectedCount={0}
        isProtected={false}
        disabled={false}
        blocked={blocked}
        opened={false}
        onChange={noop}
        actions={{} as never}
      />
    ),
    onContextMenu: noop,
    narrow: true,
    phone: false,
    apple: false,
    originSlot: null,
    rename: {
      slot: null,
      text: '',
      onStart: noop,
      onChange: noop,
      onConfirm: noop,
      onCancel: noop,
    },
    ...change,
  };
  return render(
    <MantineProvider>
      <ContextualHelpProvider>
        <SlotTable {...props} />
      </ContextualHelpProvider>
    </MantineProvider>,
  );
}

const control = (label: string) => screen.getAllByLabelText(label) as HTMLButtonElement[];

describe('SlotTable row controls', () => {
  it('names a blocked row’s play, edit and menu controls as unavailable and says why', () => {
    renderTable({ syncing: true });
    for (const label of [
      'Play sample (unavailable)',
      'Edit sample (unavailable)',
      'More actions (unavailable)',
    ]) {
      const buttons = control(label);
      expect(buttons).toHaveLength(2);
      for (const b of buttons) {
        expect(b.disabled).toBe(true);
        expect(b.title).toBe('Caching device files...');
      }
    }
    expect(screen.queryByLabelText('Play kick')).toBeNull();
  });

  it('keeps computer previews of described rows while details are read', () => {
    renderTable({ loadingMetadata: true, location: 'computer' });
    const play = control('Play kick')[0];
    expect(play.disabled).toBe(false);
    expect(play.title).toBe('Play sample');
    expect(control('More actions for kick')[0].disabled).toBe(false);
    // the undescribed row waits for its own details
    expect(control('Play sample (unavailable)')).toHaveLength(1);
    expect(control('Play sample (unavailable)')[0].title).toBe('Loading metadata...');
  });

  it('hides row controls until hover except on phones, and marks playing rows', () => {
    const { container, unmount } = renderTable({ playingSlot: 1 });
    const row = (slot: number) => container.querySelector(`tr[data-slot="${slot}"]`)!;
    expect(row(1).querySelector('.fm-row-actions')).not.toBeNull();
    expect(row(1).getAttribute('data-playing')).toBe('true');
    expect(row(2).getAttribute('data-playing')).toBeNull();
    expect(control('Stop kick')[0].title).toBe('Stop playback');
    unmount();
    const phone = renderTable({ phone: true });
    expect(phone.container.querySelector('.fm-row-actions')).toBeNull();
  });
});
