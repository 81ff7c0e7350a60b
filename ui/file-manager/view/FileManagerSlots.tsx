// The file manager page's slots: the tabs of the device's banks (none while a search or
// filter spans them all) and the table of the shown rows, or why there are none.
import { Card, ScrollArea, Text } from '@mantine/core';
import { isPhone } from '../../core';
import { toggleTabSelection } from '../model/selectionMemory';
import { isApple, type FileManagerPageModel } from './pageModel';
import { SlotTable } from './SlotTable';
import { SlotTableActionsContext } from './slotTableActions';
import { SlotTabs } from './SlotTabs';

/** The bank tabs and the slot table. */
export function FileManagerSlots({ model }: { model: FileManagerPageModel }) {
  const {
    fm,
    ws,
    work,
    view,
    viewState,
    table,
    slotMap,
    slotRange,
    demo,
    narrow,
    busy,
    selected,
    shownOccupied,
    selectMode,
    uploads,
    renames,
    drag,
    rowMenus,
    menuContext,
    changeTab,
    tableActions,
  } = model;
  return (
    <>
      <Card withBorder padding="xs" data-tour="file-manager.slots">
        {!view.isFilteredView && (
          <SlotTabs
            categories={table}
            active={view.currentTabConfig.name}
            counts={view.tabSlotCounts}
            onChange={changeTab}
            names={renames}
            tabDrag={drag.tabProps}
          />
        )}
        {fm.isLoading && fm.files.length === 0 ? (
          <Text p="md">Reading the device's sample list…</Text>
        ) : view.filteredEmpty ? (
          <Text p="md">
            No samples match your search or filters. Clear the search and filters to see all slots.
          </Text>
        ) : (
          <ScrollArea.Autosize
            mah="65vh"
            data-testid="slot-scroll"
            onScrollPositionChange={() => {
              if (rowMenus.openSlot !== null) rowMenus.closeOnScroll();
            }}
          >
            <SlotTableActionsContext.Provider value={tableActions}>
              <SlotTable
                rows={view.sortedSlots}
                slotMap={slotMap}
                selected={selected}
                selectMode={selectMode}
                narrow={narrow}
                phone={isPhone}
                apple={isApple}
                slotRange={slotRange}
                tabSelection={toggleTabSelection(selected, shownOccupied).state}
                loadingMetadata={fm.isLoadingMetadata}
                playingSlot={fm.playingSlot}
                bufferingSlot={fm.bufferingSlot}
                restoring={fm.restoring}
                busy={busy}
                syncing={fm.isSyncing}
                location={viewState.location}
                sortLabel={view.getSortAriaLabel}
                readOnly={demo}
                dragSource={drag.dragSource}
                dropTarget={drag.dropTarget}
                originSlot={uploads.originSlot}
                operation={ws.operation}
                upload={ws.upload?.waitingFor ? null : ws.upload}
                uploadPercent={work.uploadPercent}
                menuDeps={rowMenus.menuDeps(menuContext)}
                openMenuSlot={rowMenus.openSlot}
                dropNotice={uploads.dropNotice}
              />
            </SlotTableActionsContext.Provider>
            {view.isFilteredView && (
              <Text size="sm" p="xs" c="dimmed">
                Showing {shownOccupied.length} {shownOccupied.length === 1 ? 'result' : 'results'}{' '}
                across all slots
              </Text>
            )}
          </ScrollArea.Autosize>
        )}
      </Card>
    </>
  );
}
