// Optimising samples in place: the dialog for one slot or a selection, and the pass that
// rewrites the sounds that can shrink.
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import type { SlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import { memoWhileClosed } from './memoParts';
import { OptimiseModal } from './OptimiseModal';

// drawn again only while open: a transfer re-renders the page often
const OptimiseDialog = memoWhileClosed(OptimiseModal, (p) => p.slots !== null);

export function useSampleOptimiser(options: {
  work: SlotWork;
  slotMap: SlotMap;
  /** The slot being rewritten now, if any. */
  optimising: number | null;
}) {
  const { work, slotMap } = options;
  const [slots, setSlots] = useState<number[] | null>(null);

  const modal = (
    <OptimiseDialog
      slots={slots}
      slotMap={slotMap}
      onClose={() => setSlots(null)}
      onConfirm={(chosen, optimiseOptions, reducible) => {
        setSlots(null);
        if (reducible === 0) {
          notifications.show({
            color: 'gray',
            title: 'Nothing to Optimise',
            message: 'No samples need rewriting at the chosen target rate.',
            autoClose: 4000,
          });
          return;
        }
        void work.optimise(chosen, optimiseOptions);
      }}
    />
  );

  return {
    isOptimising: options.optimising !== null,
    /** Opens the dialog for one slot. */
    handleOptimiseSlot: (slot: number) => setSlots([slot]),
    /** Opens the dialog for the given slots (a selection). */
    handleBulkOptimise: (selection: number[]) => setSlots(selection),
    modal,
  };
}
