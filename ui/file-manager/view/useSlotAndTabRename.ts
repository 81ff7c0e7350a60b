// Renaming in the file manager: a slot's name edited in its row, and the device's custom tab
// names (read once when the page opens, changed in memory at once and saved behind earlier
// preference writes).
import { useEffect, useState } from 'react';
import { loadPreferences, sessionLog, updatePreferences } from '../../core';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import { readTabNames, renameTab, type TabNamesBySerial } from '../model/tabNames';

export interface SlotAndTabRenameOptions {
  slotMap: SlotMap;
  /** Serial of the device whose tab names are shown; none: nothing is saved. */
  deviceSerial: string | null;
  /** A row may be renamed now (a real device, no slot operation running). */
  canRenameSlot: boolean;
  /** Writes a slot's new name to the device. */
  renameSlot: (slot: number, text: string) => void;
}

export function useSlotAndTabRename(options: SlotAndTabRenameOptions) {
  const { slotMap, deviceSerial: serial, canRenameSlot, renameSlot } = options;
  const [all, setAllDeviceTabNames] = useState<TabNamesBySerial>({});
  const [editingTab, setEditingTab] = useState<string | null>(null);
  const [editingTabName, setEditingTabName] = useState('');
  const [renaming, setRenaming] = useState<{ slot: number; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    void loadPreferences().then(
      (p) => live && setAllDeviceTabNames(readTabNames(p.fileManagerTabNames)),
    );
    return () => {
      live = false;
    };
  }, []);

  const customTabNames = serial ? (all[serial] ?? {}) : {};

  const apply = (category: string, text: string) => {
    if (!serial) return;
    const next = renameTab(all, serial, category, text);
    setAllDeviceTabNames(next);
    updatePreferences({ fileManagerTabNames: next }).catch((error: unknown) =>
      sessionLog('warn', `[FileManager] Could not save tab names: ${String(error)}`),
    );
  };

  const handleStartRename = (slot: number) => {
    if (!canRenameSlot || !slotMap.has(slot)) return;
    setRenaming({ slot, text: slotDisplayName(slotMap.get(slot)) });
  };

  return {
    customTabNames,
    editingTab,
    editingTabName,
    setEditingTabName,
    setAllDeviceTabNames,
    handleTabDoubleClick(category: string) {
      setEditingTab(category);
      setEditingTabName(customTabNames[category] ?? category);
    },
    handleTabRenameConfirm() {
      if (editingTab) apply(editingTab, editingTabName);
      setEditingTab(null);
    },
    handleTabRenameCancel: () => setEditingTab(null),
    handleTabResetToDefault() {
      if (editingTab) apply(editingTab, '');
      setEditingTab(null);
    },
    handleStartRename,
    /** The row's inline name field, as the slot table takes it. */
    slotRename: {
      slot: renaming?.slot ?? null,
      text: renaming?.text ?? '',
      onStart: handleStartRename,
      onChange: (text: string) => setRenaming((r) => (r ? { ...r, text } : r)),
      onConfirm: () => {
        if (!renaming) return;
        setRenaming(null);
        renameSlot(renaming.slot, renaming.text);
      },
      onCancel: () => setRenaming(null),
    },
  };
}

export type SlotAndTabRename = ReturnType<typeof useSlotAndTabRename>;
