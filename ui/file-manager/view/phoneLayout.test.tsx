// The page's controls on a phone: options in the "File Options" sheet, the selection's actions in
// a bar at the bottom.
import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { renderView } from '../testing/renderView';
import { BulkActions, type BulkActionsProps } from './BulkActions';
import { PageOptions, type PageOptionsProps } from './PageOptions';

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

const noop = () => {};

describe('the File Options sheet', () => {
  const props = (change: Partial<PageOptionsProps> = {}): PageOptionsProps => ({
    narrow: true,
    phone: true,
    sortLabel: (column) => (column === 'duration' ? 'descending' : 'none'),
    onSort: noop,
    readOnly: false,
    location: 'device',
    onLocation: noop,
    autoPreview: false,
    onAutoPreview: noop,
    showOnlyUsed: false,
    onShowOnlyUsed: noop,
    protectUsed: true,
    onProtectUsed: noop,
    usageKnown: true,
    recycleBinCount: 3,
    onRecycleBin: noop,
    onFindDuplicates: noop,
    onRefresh: noop,
    refreshing: false,
    busy: false,
    ...change,
  });

  const openSheet = () => {
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    return screen.getByRole('dialog', { name: 'File Options' });
  };

  it('keeps filters, sort and tools in the sheet, in that order', () => {
    renderView(<PageOptions {...props()} />);
    // only the playback location stays on the page
    expect(screen.getByRole('radiogroup', { name: 'Play on' })).toBeTruthy();
    expect(screen.queryByRole('switch', { name: 'Auto-preview' })).toBeNull();
    const sheet = openSheet();
    expect(sheet.textContent).toMatch(
      /^File Options.*Filters.*Auto-preview.*Show only used.*Protect used.*Sort By.*Slot.*Sample Name.*Type.*Duration ▼.*File Size.*Tools.*Recycle Bin \(3\).*Find Duplicates.*Refresh$/,
    );
    expect(
      (within(sheet).getByRole('switch', { name: 'Protect used' }) as HTMLInputElement).checked,
    ).toBe(true);
  });

  it('marks the sorted column and sorts by the one tapped', () => {
    const onSort = vi.fn();
    renderView(<PageOptions {...props({ onSort })} />);
    const sheet = openSheet();
    const pressed = within(sheet)
      .getAllByRole('button', { pressed: true })
      .map((b) => b.textContent);
    expect(pressed).toEqual(['Duration ▼']);
    fireEvent.click(within(sheet).getByRole('button', { name: 'File Size' }));
    expect(onSort).toHaveBeenCalledExactlyOnceWith('size');
  });

  it('keeps the usage filters off until projects are known', () => {
    renderView(<PageOptions {...props({ usageKnown: false })} />);
    const sheet = openSheet();
    for (const name of ['Show only used', 'Protect used'])
      expect((within(sheet).getByRole('switch', { name }) as HTMLInputElement).disabled).toBe(true);
  });
});

describe('the phone selection bar', () => {
  const renderBar = (change: Partial<BulkActionsProps> = {}) => {
    const props: BulkActionsProps = {
      count: 3,
      disabled: false,
      narrow: true,
      phone: true,
      onDownload: vi.fn(),
      onExportZip: vi.fn(),
      onRename: vi.fn(),
      onOptimise: vi.fn(),
      onDelete: vi.fn(),
      onBatchProcess: vi.fn(),
      onSaveAsPack: vi.fn(),
      ...change,
    };
    renderView(<BulkActions {...props} />);
    return props;
  };

  it('counts the selection, downloads at once and keeps the rest under More', () => {
    const props = renderBar();
    expect(screen.getByText('3 selected')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Actions (3)' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect(props.onDownload).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    const items = screen.getAllByRole('menuitem').map((item) => item.textContent);
    expect(items).toEqual([
      'Download (3)',
      'Rename',
      'Export ZIP',
      'Save as Pack...',
      'Optimise (3)',
      'Batch Process (3)',
      'Delete (3)',
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete (3)' }));
    expect(props.onDelete).toHaveBeenCalledTimes(1);
  });

  it('blocks its actions while the page is busy', () => {
    renderBar({ disabled: true });
    for (const name of ['Download', 'More'])
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
  });
});
