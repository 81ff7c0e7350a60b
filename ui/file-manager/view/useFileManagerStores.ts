// The page's view of its two stores, the slot list and the slot work. A transfer changes
// both for every file: the page hears them four times a second, which keeps its bar and rows
// moving while leaving the link nearly all of the time, and draws them in interruptible
// renders, so a redraw of many rows does not stall the link.
import { useMemo } from 'react';
import { transferRedraws, useTransitionStore } from '../../core';
import type { FileManagerController } from '../loader/FileManagerController';
import type { SlotWork } from '../operations/SlotWork';

export function useFileManagerStores(controller: FileManagerController, work: SlotWork) {
  const stores = useMemo(() => {
    const transferring = () =>
      work.getState().upload !== null || controller.getState().download !== null;
    // shared with the device job bar, so the bar's progress is drawn in the page's commits
    return {
      transferring,
      fm: transferRedraws.wrap(controller.subscribe, transferring),
      work: transferRedraws.wrap(work.subscribe, transferring),
    };
  }, [controller, work]);
  const fm = useTransitionStore(stores.fm, controller.getState, stores.transferring);
  const ws = useTransitionStore(stores.work, work.getState, stores.transferring);
  return { fm, ws };
}
