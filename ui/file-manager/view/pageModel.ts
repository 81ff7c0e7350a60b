// What the file manager page hands its sections: the stores' state, the view of the slots,
// the selection and the page's own switches, and the parts that act on the device. The page
// builds it once per draw; each section reads the part it shows.
import type { Dispatch, RefObject, SetStateAction } from 'react';
import type { FileManagerController } from '../loader/FileManagerController';
import type { FileManagerState } from '../loader/controllerHost';
import type { useFileListLoader } from '../loader/useFileListLoader';
import type { SlotCategory, SlotMap } from '../model/slotModel';
import type { NumberRange } from '../../device';
import type { SlotWork } from '../operations/SlotWork';
import type { SlotWorkState } from '../operations/slotWorkCore';
import type { useRecycleBinActions } from '../recycle-bin/useRecycleBinActions';
import type { useSlotPlaybackAndDownload } from '../transfer/useSlotPlaybackAndDownload';
import type { useSampleOptimiser } from './useSampleOptimiser';
import type { useSendToBatch } from './useSendToBatch';
import type { useSlotActions } from './useSlotActions';
import type { useSlotAndTabRename } from './useSlotAndTabRename';
import type { useSlotDrag } from './useSlotDrag';
import type { useSlotRowMenus, RowMenuContext } from './useSlotRowMenus';
import type { useSlotSearch } from './useSlotSearch';
import type { useSlotUploads } from './useSlotUploads';
import type { useSlotView } from './useSlotView';
import type { SlotTableActions } from './slotTableProps';
import type { SlotViewState } from './viewState';

export interface FileManagerPageModel {
  fm: FileManagerState;
  ws: SlotWorkState;
  controller: FileManagerController;
  work: SlotWork;
  view: ReturnType<typeof useSlotView>;
  viewState: SlotViewState;
  table: readonly SlotCategory[];
  slotMap: SlotMap;
  slotRange: NumberRange;
  serial: string | null;
  demo: boolean;
  narrow: boolean;
  busy: boolean;
  usageKnown: boolean;
  selected: Set<number>;
  setSelected: Dispatch<SetStateAction<Set<number>>>;
  selectedOccupied: number[];
  shownOccupied: number[];
  selectMode: boolean;
  lastClicked: number | null;
  setLastClicked: Dispatch<SetStateAction<number | null>>;
  setSelectMode: Dispatch<SetStateAction<boolean>>;
  autoPreview: boolean;
  setAutoPreview: Dispatch<SetStateAction<boolean>>;
  showOnlyUsed: boolean;
  setShowOnlyUsed: Dispatch<SetStateAction<boolean>>;
  protectUsed: boolean;
  setProtectUsed: Dispatch<SetStateAction<boolean>>;
  setPackSlots: Dispatch<SetStateAction<number[] | null>>;
  searchRef: RefObject<HTMLInputElement | null>;
  search: ReturnType<typeof useSlotSearch>;
  loader: ReturnType<typeof useFileListLoader>;
  bin: ReturnType<typeof useRecycleBinActions>;
  actions: ReturnType<typeof useSlotActions>;
  optimiser: ReturnType<typeof useSampleOptimiser>;
  transfers: ReturnType<typeof useSlotPlaybackAndDownload>;
  sender: ReturnType<typeof useSendToBatch>;
  uploads: ReturnType<typeof useSlotUploads>;
  renames: ReturnType<typeof useSlotAndTabRename>;
  drag: ReturnType<typeof useSlotDrag>;
  rowMenus: ReturnType<typeof useSlotRowMenus>;
  menuContext: RowMenuContext;
  changeTab: (tab: string | null) => void;
  tableActions: SlotTableActions;
  /** Asks before deleting the slots (through the recycle bin). */
  askDelete: (slots: number[]) => void;
}

export const isApple =
  typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);
