// The page's selection of slots: kept per device while the program runs (a device connected
// again finds its selection and select mode as they were), and pruned of slots emptied
// meanwhile once the list has settled.
import { useEffect, useState } from 'react';
import type { SlotMap } from '../model/slotModel';
import { occupiedSelection } from '../model/slotSelection';
import { deviceSelectionKey, recallSelection, rememberSelection } from '../model/selectionMemory';

export function useSlotSelection(device: {
  demo: boolean;
  product: string | null;
  serial: string | null;
  slotMap: SlotMap;
  /** The list is read and no sync runs: what it holds now is what the device holds. */
  settled: boolean;
}) {
  const { demo, product, serial, slotMap, settled } = device;
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [selectMode, setSelectMode] = useState(false);
  const [lastClicked, setLastClicked] = useState<number | null>(null);

  // each device keeps its own selection while the program runs
  const selectionKey = deviceSelectionKey({ mock: demo, product, serial });
  const [memoryKey, setMemoryKey] = useState<string | null>(null);
  if (memoryKey !== selectionKey) {
    setMemoryKey(selectionKey);
    const remembered = recallSelection(selectionKey);
    setSelected(new Set(remembered.selectedSlots));
    setSelectMode(remembered.selectMode);
  }
  useEffect(() => {
    if (memoryKey) rememberSelection(memoryKey, selected, selectMode);
  }, [memoryKey, selected, selectMode]);

  // once the list has settled, slots emptied meanwhile leave the selection
  const [settledMap, setSettledMap] = useState<SlotMap | null>(null);
  if (settled && settledMap !== slotMap) {
    setSettledMap(slotMap);
    const kept = occupiedSelection(selected, slotMap);
    if (kept !== selected) setSelected(new Set(kept));
  }

  return { selected, setSelected, selectMode, setSelectMode, lastClicked, setLastClicked };
}
