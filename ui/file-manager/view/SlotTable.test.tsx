// The row controls of the slot table: what a blocked row calls its controls and why, and which
// rows keep their controls hidden until pointed at.
import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { ProgressChannel } from '../../core/state/progressChannel';
import { buildSlotMap } from '../model/slotModel';
import { renderView } from '../testing/renderView';
import { SlotRowMenu } from './SlotRowMenu';
import { SlotTable as TableOfState, type SlotTableProps } from './SlotTable';
import { SLOT_TABLE_ACTIONS, SlotTableActionsContext } from './slotTableActions';
import type { SlotTableActions } from './slotTableProps';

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

/** The table as the page draws it: the actions of the given props through the context. */
function SlotTable(props: SlotTableProps) {
  const actions = Object.fromEntries(SLOT_TABLE_ACTIONS.map((key) => [key, props[key]]));
  return (
    <SlotTableActionsContext.Provider value={actions as unknown as SlotTableActions}>
      <TableOfState {...props} />
    </SlotTableActionsContext.Provider>
  );
}

function tableProps(change: Partial<SlotTableProps>): SlotTableProps {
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
    uploadPercent: null,
    menuDeps: [],
    openMenuSlot: null,
    menu: (slot) => (
      <SlotRowMenu
        slot={slot}
        label={slotMap.get(slot)?.sampleName ?? `slot ${slot}`}
        occupied={slotMap.has(slot)}
        isPlaying={false}
        selectedCount={0}
        isProtected={false}
        disabled={false}
        opened={false}
        onChange={noop}
        actions={{} as never}
      />
    ),
    onContextMenu: noop,
    narrow: true,
    phone: false,
    apple: false,
    slotRange: { first: 1, last: 999 },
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
  return props;
}

const renderTable = (change: Partial<SlotTableProps>) =>
  renderView(<SlotTable {...tableProps(change)} />);

const control = (label: string) => screen.getAllByLabelText(label) as HTMLButtonElement[];

describe('SlotTable row controls', () => {
  it('names a blocked row’s play, edit and menu controls as unavailable and says why', () => {
    renderTable({ syncing: true, narrow: false });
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

  it('names each select-mode box by its slot, whatever the sound is called', () => {
    renderTable({ selectMode: true });
    expect(control('Select slot 1')).toHaveLength(1);
    expect(control('Select slot 2')).toHaveLength(1);
    expect(screen.queryByLabelText('Select kick')).toBeNull();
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

describe('SlotTable columns by layout', () => {
  const cellCount = (row: Element) =>
    [...row.children].reduce((n, cell) => n + ((cell as HTMLTableCellElement).colSpan || 1), 0);

  it.each([
    [
      'a wide window',
      { narrow: false },
      [
        'Select',
        'Slot',
        'Sample Name',
        'Actions',
        'Type',
        'Channels',
        'Bit Depth',
        'Sample Rate',
        'Duration',
        'Size',
        'Used In',
      ],
    ],
    ['a narrow window', { narrow: true }, ['Select', 'Slot', 'Sample Name', 'Actions', 'Type']],
    // the page passes the phone flag together with narrow
    ['a phone', { narrow: true, phone: true }, ['Select', '#', 'Sample Name', 'Actions']],
  ])('on %s heads the columns it shows and fills every row to match', (_case, layout, heads) => {
    const { container } = renderTable(layout);
    const headers = [...container.querySelectorAll('thead th')].map((th) => th.textContent);
    expect(headers).toEqual(heads);
    const rows = container.querySelectorAll('tbody tr');
    expect(rows).toHaveLength(3);
    for (const row of rows) expect(cellCount(row)).toBe(heads.length);
  });

  describe('in a wide window whose card is narrower than the whole table', () => {
    // happy-dom lays nothing out: the card is `card` px wide; the whole table needs 1040 px,
    // with its details under the names 700, with the rarer actions in the menus too 600
    const widths = (card: number) => {
      const client = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth');
      const scroll = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'scrollWidth');
      Object.defineProperty(HTMLElement.prototype, 'clientWidth', {
        configurable: true,
        get: () => card,
      });
      Object.defineProperty(HTMLElement.prototype, 'scrollWidth', {
        configurable: true,
        get(this: HTMLElement) {
          if (this.tagName !== 'TABLE') return 0;
          if (this.querySelectorAll('thead th').length > 5) return 1040;
          return this.querySelector('[aria-label="Delete kick"]') ? 700 : 600;
        },
      });
      return () => {
        if (client) Object.defineProperty(HTMLElement.prototype, 'clientWidth', client);
        if (scroll) Object.defineProperty(HTMLElement.prototype, 'scrollWidth', scroll);
      };
    };

    it.each([
      [670, ['Select', 'Slot', 'Sample Name', 'Actions', 'Type']],
      [1100, ['Select', 'Slot', 'Sample Name', 'Actions', 'Type', 'Channels', 'Bit Depth']],
    ])('a %i px card heads %o', (card, heads) => {
      const restore = widths(card);
      try {
        const { container } = renderTable({ narrow: false });
        const headers = [...container.querySelectorAll('thead th')].map((th) => th.textContent);
        expect(headers.slice(0, heads.length)).toEqual(heads);
        expect(headers.length === heads.length).toBe(card < 1040);
      } finally {
        restore();
      }
    });

    it('says a row’s details under its name, and short of room keeps its rarer actions in its menu', () => {
      const rare = ['Edit kick in the sample editor', 'Download kick', 'Delete kick'];
      const restore = widths(670);
      try {
        renderTable({ narrow: false });
        expect(screen.getByTestId('slot-details-1').textContent).toBe(
          'Mono · 46.875\u00a0kHz · 0.02s · 2\u00a0KB',
        );
        expect(control('Play kick')).toHaveLength(1);
        expect(control('More actions for kick')).toHaveLength(1);
        for (const label of rare) expect(screen.queryByLabelText(label)).toBeNull();
      } finally {
        restore();
      }
    });

    it('keeps every action on the row while the compact table fits', () => {
      const restore = widths(800);
      try {
        renderTable({ narrow: false });
        expect(screen.getByTestId('slot-details-1')).toBeTruthy();
        for (const label of ['Edit kick in the sample editor', 'Download kick', 'Delete kick'])
          expect(control(label)).toHaveLength(1);
      } finally {
        restore();
      }
    });
  });

  it('names things for touch on a phone', () => {
    renderTable({ phone: true });
    expect(screen.getByText('+ Tap to upload')).toBeTruthy();
    expect(screen.queryByText('+ Click or drag to upload')).toBeNull();
    expect(control('Preview slot 1')).toHaveLength(1);
  });
});

describe('SlotTable drawing', () => {
  /** A table whose row menus record the slots they are made for. */
  function countingMenus(change: Partial<SlotTableProps>) {
    const base = tableProps(change);
    const drawn: number[] = [];
    const menu: SlotTableProps['menu'] = (slot) => {
      drawn.push(slot);
      return base.menu(slot);
    };
    const table = (next: Partial<SlotTableProps>) => <SlotTable {...base} menu={menu} {...next} />;
    return { base, drawn, table };
  }

  it('draws a row again only when what it shows changes, with the latest handlers', () => {
    const { base, drawn, table } = countingMenus({ narrow: false });
    const played: string[] = [];
    const view = renderView(table({ onPlay: (s) => played.push(`first ${s}`) }));
    expect(drawn.sort()).toEqual([1, 2, 3]);

    // a page render for a transfer: the same rows rebuilt, new handlers, an upload into slot 3
    drawn.length = 0;
    const rebuilt = buildSlotMap([...base.slotMap.values()]);
    view.rerender(
      table({ slotMap: rebuilt, onPlay: (s) => played.push(`second ${s}`), upload: { slot: 3 } }),
    );
    expect(drawn).toEqual([3]);
    fireEvent.click(screen.getByLabelText('Play kick'));
    expect(played).toEqual(['second 1']);

    // a renamed sound and a new selection are drawn
    drawn.length = 0;
    const renamed = buildSlotMap([file(1, 'kick 2', true), base.slotMap.get(2)!]);
    view.rerender(table({ slotMap: renamed, upload: { slot: 3 } }));
    expect(drawn).toEqual([1]);
    expect(screen.getByText('kick 2')).toBeTruthy();
    // a selection is drawn on its row; the buttons and closed menus show nothing of it
    drawn.length = 0;
    view.rerender(
      table({ slotMap: renamed, upload: { slot: 3 }, selected: new Set([2]), menuDeps: [2] }),
    );
    expect(document.querySelector('tr[data-slot="2"]')!.getAttribute('data-selected')).toBe('true');
    expect(drawn).toEqual([]);
  });

  it('draws again on the page values a menu shows only the row whose menu is open', () => {
    const { drawn, table } = countingMenus({ narrow: false, rows: [1, 2, 3, 4] });
    const view = renderView(table({ menuDeps: ['a'] }));
    drawn.length = 0;
    view.rerender(table({ menuDeps: ['b'], openMenuSlot: 2 }));
    expect(drawn).toEqual([2]);
    drawn.length = 0;
    view.rerender(table({ menuDeps: ['c'], openMenuSlot: 2 }));
    expect(drawn).toEqual([2]);
    // closing it draws that row once more, and later changes draw no row
    drawn.length = 0;
    view.rerender(table({ menuDeps: ['c'], openMenuSlot: null }));
    view.rerender(table({ menuDeps: ['d'], openMenuSlot: null }));
    expect(drawn).toEqual([2]);
  });

  it('draws no row menu when an operation starts and ends, its buttons still telling it', () => {
    const { drawn, table } = countingMenus({ narrow: false, rows: [1, 2, 3, 4] });
    const view = renderView(table({}));
    const disabled = (label: string) =>
      screen.getAllByLabelText(label).map((control) => control.hasAttribute('disabled'));
    for (const [change, waiting] of [
      [{ busy: true }, true],
      [{ busy: false }, false],
      [{ syncing: true }, true],
      [{ syncing: false }, false],
    ] as const) {
      drawn.length = 0;
      view.rerender(table(change));
      expect(drawn).toEqual([]);
      if (waiting) {
        expect(disabled('Play sample (unavailable)')).toEqual([true, true]);
        expect(disabled('More actions (unavailable)')).toEqual([true, true]);
      } else {
        expect(disabled('Play kick')).toEqual([false]);
        expect(disabled('More actions for kick')).toEqual([false]);
        expect(disabled('Download kick')).toEqual([false]);
      }
    }
    view.rerender(table({ busy: true }));
    expect(disabled('Download kick')).toEqual([true]);
  });
});

describe('SlotTable queued rows', () => {
  const queued = (slot: number) => ({
    nodeId: -slot,
    name: `00${slot}.pcm`,
    size: 0,
    isDirectory: false,
    flags: 0,
    slot,
    sampleName: 'Queued...',
    metadata: null,
    cachedAt: 0,
  });

  it('draw a file waiting for upload without controls, then its bar, then the sound', () => {
    const base = tableProps({ narrow: false, uploadPercent: new ProgressChannel(40) });
    const drawn: number[] = [];
    const menu: SlotTableProps['menu'] = (slot) => {
      drawn.push(slot);
      return base.menu(slot);
    };
    const kick = base.slotMap.get(1)!;
    const waiting = buildSlotMap([kick, queued(2), queued(3)]);
    const view = renderView(<SlotTable {...base} menu={menu} slotMap={waiting} />);
    // the two queued rows have no menu and no buttons: there is no sound to act on yet
    expect(drawn).toEqual([1]);
    const row = (slot: number) => document.querySelector(`tr[data-slot="${slot}"]`)!;
    for (const slot of [2, 3]) {
      expect(row(slot).getAttribute('data-queued')).toBe('true');
      expect(row(slot).querySelectorAll('button')).toHaveLength(0);
      expect(row(slot).textContent).toContain('Queued...');
    }

    // the upload reaches slot 2: only that row is drawn again, with its bar
    view.rerender(<SlotTable {...base} menu={menu} slotMap={waiting} upload={{ slot: 2 }} />);
    expect(screen.getByLabelText('Uploading to slot 2').getAttribute('aria-valuenow')).toBe('40');
    expect(row(3).textContent).toContain('Queued...');

    // slot 2 holds its sound: its row gets the controls; slot 3 is not drawn again
    drawn.length = 0;
    const done = buildSlotMap([kick, file(2, 'snare', true), queued(3)]);
    view.rerender(<SlotTable {...base} menu={menu} slotMap={done} upload={{ slot: 3 }} />);
    expect(drawn).toEqual([2]);
    expect(screen.getByLabelText('Play snare')).toBeTruthy();
    expect(screen.getByLabelText('Uploading to slot 3')).toBeTruthy();
  });
});

describe('a notice at the row files were dropped on', () => {
  it.each([
    ['narrow', true],
    ['wide', false],
  ])('is a %s row across the whole table just above that row, and moves no row', (_w, narrow) => {
    const drawn: number[] = [];
    const base = tableProps({ narrow });
    const menu: SlotTableProps['menu'] = (slot) => {
      drawn.push(slot);
      return base.menu(slot);
    };
    const view = renderView(<SlotTable {...base} menu={menu} />);
    expect(screen.queryByTestId('drop-notice-row')).toBeNull();
    drawn.length = 0;
    const dropNotice = { slot: 2, notice: <p>b.wav: Not sent to slot 2</p> };
    view.rerender(<SlotTable {...base} menu={menu} dropNotice={dropNotice} />);
    const notice = screen.getByTestId('drop-notice-row');
    expect(notice.nextElementSibling?.getAttribute('data-slot')).toBe('2');
    expect(notice.previousElementSibling?.getAttribute('data-slot')).toBe('1');
    const headers = document.querySelectorAll('thead th').length;
    expect(notice.querySelector('td')?.colSpan).toBe(headers);
    expect(notice.textContent).toBe('b.wav: Not sent to slot 2');
    // the rows stay as they were drawn: none is made again for the notice
    expect(drawn).toEqual([]);
  });
});
