// The file manager page's controls: where previews play and how the list is sorted and
// narrowed, the search with its jumps, select mode and undo, and what to do with the
// selected slots.
import { Card, Stack } from '@mantine/core';
import { sessionLog, updatePreferences, isPhone } from '../../core';
import { undoWhat } from '../model/undoHistory';
import { updateSlotViewState } from './viewState';
import { BulkActions } from './BulkActions';
import { memoWithHandlers } from './memoParts';
import { PageOptions } from './PageOptions';
import { isApple, type FileManagerPageModel } from './pageModel';
import { SlotSearchBar } from './SlotSearchBar';

// the frame's parts, drawn again only when what they show changes
const OptionsPart = memoWithHandlers(PageOptions, [
  'onSort',
  'onLocation',
  'onAutoPreview',
  'onShowOnlyUsed',
  'onProtectUsed',
  'onRecycleBin',
  'onFindDuplicates',
  'onRefresh',
]);
const SearchPart = memoWithHandlers(SlotSearchBar, [
  'onQuery',
  'onJump',
  'onFilters',
  'onSelectMode',
  'onUndo',
]);

/** The options, the search bar and the selected slots' actions. */
export function FileManagerControls({ model }: { model: FileManagerPageModel }) {
  const {
    fm,
    ws,
    controller,
    work,
    view,
    viewState,
    slotMap,
    serial,
    demo,
    narrow,
    busy,
    usageKnown,
    setSelected,
    selectedOccupied,
    selectMode,
    setSelectMode,
    autoPreview,
    setAutoPreview,
    showOnlyUsed,
    setShowOnlyUsed,
    protectUsed,
    setProtectUsed,
    setPackSlots,
    searchRef,
    search,
    loader,
    bin,
    actions,
    optimiser,
    transfers,
    sender,
    askDelete,
  } = model;
  return (
    <>
      <Card withBorder padding="xs">
        <Stack gap="xs">
          <OptionsPart
            narrow={narrow}
            phone={isPhone}
            sortLabel={view.getSortAriaLabel}
            onSort={view.handleColumnSort}
            readOnly={demo}
            location={viewState.location}
            onLocation={(location) => {
              if (viewState.location === 'computer') void controller.stopPreview('computer');
              updateSlotViewState({ location });
            }}
            autoPreview={autoPreview}
            onAutoPreview={(on) => {
              setAutoPreview(on);
              updatePreferences({ autoPreviewOnSelect: on }).catch((error: unknown) =>
                sessionLog('warn', `[FileManager] Could not save auto-preview: ${String(error)}`),
              );
            }}
            showOnlyUsed={showOnlyUsed}
            onShowOnlyUsed={setShowOnlyUsed}
            protectUsed={protectUsed}
            onProtectUsed={setProtectUsed}
            usageKnown={usageKnown}
            recycleBinCount={fm.recycleBinCount}
            onRecycleBin={() => void bin.open()}
            onFindDuplicates={serial && !demo ? actions.openDuplicates : undefined}
            onRefresh={loader.handleSyncProjectCache}
            refreshing={fm.isLoading || fm.isSyncing}
            busy={busy}
          />
          <SearchPart
            searchRef={searchRef}
            query={search.query}
            onQuery={search.ask}
            onJump={(backwards) => search.jump(view.searchResults, backwards)}
            resultText={search.resultText(view.searchResults.length)}
            filters={viewState.filters}
            onFilters={(filters) => updateSlotViewState({ filters })}
            canSelect={slotMap.size > 0 && !demo}
            selectMode={selectMode}
            onSelectMode={() => {
              if (selectMode) setSelected(new Set());
              setSelectMode(!selectMode);
            }}
            undo={
              ws.undo.length > 0 && !ws.operation
                ? { what: undoWhat(ws.undo[0]), entries: ws.undo.length }
                : null
            }
            onUndo={() => void work.undo(ws.undo[0])}
            apple={isApple}
          />
          {selectedOccupied.length > 0 && !demo && !ws.upload && (
            <BulkActions
              count={selectedOccupied.length}
              narrow={narrow}
              phone={isPhone && selectMode}
              disabled={busy || sender.isSending}
              onDownload={() => void transfers.handleBulkDownload(selectedOccupied)}
              onExportZip={() => void transfers.handleZipExport(selectedOccupied)}
              onRename={() => actions.openBatchRename(selectedOccupied)}
              onOptimise={() => optimiser.handleBulkOptimise(selectedOccupied)}
              onDelete={() => askDelete(selectedOccupied)}
              onSaveAsPack={() => setPackSlots(selectedOccupied)}
              onBatchProcess={
                sender.available
                  ? () => void sender.sendSelectedToBatch(selectedOccupied)
                  : undefined
              }
            />
          )}
        </Stack>
      </Card>
    </>
  );
}
