// Files dropped on a slot that cannot all be sent: the others reach the emulated device, and the
// ones left out are named with their slot and reason at the row they were dropped on (at the
// top of the page only while that row is not shown).
import { act, cleanup, screen, within } from '@testing-library/react';
import { useEffect, useSyncExternalStore } from 'react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { deleteSampleCacheDatabase } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import type { FileManagerController } from '../loader/FileManagerController';
import { buildSlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import { PendingUploadProvider } from '../pending/PendingUploadProvider';
import { closeRecycleBin } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';
import { renderView } from '../testing/renderView';
import { useSlotUploads } from './useSlotUploads';

beforeAll(() => stubMatchMedia());
afterEach(async () => {
  cleanup();
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

let drop: (transfer: DataTransfer, slot: number) => Promise<void>;

function Page(props: { fm: FileManagerController; work: SlotWork; shownRows: number[] }) {
  const { fm, work } = props;
  const state = useSyncExternalStore(fm.subscribe, fm.getState);
  const ws = useSyncExternalStore(work.subscribe, work.getState);
  const uploads = useSlotUploads({
    controller: fm,
    work,
    serial: state.serial,
    product: state.product,
    slotMap: buildSlotMap(state.files),
    readOnly: false,
    selected: new Set(),
    setSelected: () => undefined,
    protectUsed: false,
    soundsFolderKnown: state.soundsFolderId !== null,
    listReady: state.files.length > 0,
    listSettled: !state.isLoading && !state.isSyncing,
    busy: false,
    uploading: !!ws.upload,
    onOriginArrived: () => undefined,
    leftOut: ws.leftOut,
    shownRows: props.shownRows,
  });
  useEffect(() => {
    drop = uploads.handleFileDrop;
  });
  return (
    <>
      <section aria-label="top of the page">{uploads.notAddedNotice}</section>
      <section aria-label="at the drop">
        {uploads.dropNotice && (
          <div data-above-slot={uploads.dropNotice.slot}>{uploads.dropNotice.notice}</div>
        )}
      </section>
    </>
  );
}

async function setUp() {
  const serial = `DROP-${Date.now()}-${Math.random()}`;
  const session = await connectedSession({ model: 'EP-133', serial, sounds: [] });
  const { fm, work } = pageWorkOver(opsOf(session));
  await fm.connected(serial, 'EP-133');
  await until(() => fm.getState().soundsFolderId !== null, 'the listing');
  return { session, fm, work };
}

const wav = buildPcmWav(new Uint8Array(400).fill(3), 46875, 1, 16, false);

/** Four sounds and a text file, "c.wav" unreadable (its read fails as a moved file's does). */
function droppedFiles(): DataTransfer {
  const files = ['a.wav', 'b.wav', 'c.wav', 'd.wav', 'notes.txt'].map(
    (name) => new File([wav as BlobPart], name),
  );
  files[2].arrayBuffer = () =>
    Promise.reject(new DOMException('The requested file could not be read.', 'NotReadableError'));
  return { files } as unknown as DataTransfer;
}

describe('a drop with a file that cannot be read', () => {
  it.each([
    ['at the row dropped on, while it is shown', [298, 299, 300, 301, 302, 303], 'at the drop'],
    ['at the top, while another tab is shown', [1, 2, 3], 'top of the page'],
  ])('sends the other files and names it %s', async (_where, shownRows, place) => {
    const { session, fm, work } = await setUp();
    renderView(
      <PendingUploadProvider>
        <Page fm={fm} work={work} shownRows={shownRows} />
      </PendingUploadProvider>,
    );
    await act(() => drop(droppedFiles(), 300));
    await act(() =>
      until(() => !work.getState().upload && !fm.getState().isSyncing, 'the upload queue'),
    );
    expect([300, 301, 302, 303].map((slot) => !!session.emulator.fs.sound(slot))).toEqual([
      true,
      true,
      false,
      true,
    ]);
    expect(fm.getState().error).toBeNull();
    const other = place === 'at the drop' ? 'top of the page' : 'at the drop';
    expect(within(screen.getByRole('region', { name: other })).queryByRole('alert')).toBeNull();
    const notice = within(screen.getByRole('region', { name: place })).getByRole('alert');
    expect(notice.textContent).toContain('2 files could not be added');
    expect(notice.textContent).toContain(
      'c.wav: Not sent to slot 302: The requested file could not be read.',
    );
    expect(notice.textContent).toContain('notes.txt: Not a format this program reads');
    if (place === 'at the drop')
      expect(notice.closest('[data-above-slot]')?.getAttribute('data-above-slot')).toBe('300');
    // dismissed, it goes; the next drop starts a notice of its own
    await act(async () => within(notice).getByRole('button', { name: 'Dismiss' }).click());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
