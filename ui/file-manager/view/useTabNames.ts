// Custom tab names of the connected device: read once when the page opens, changed in
// memory at once and saved behind earlier preference writes.
import { useEffect, useState } from 'react';
import { loadPreferences, sessionLog, updatePreferences } from '../../core';
import { readTabNames, renameTab, type TabNamesBySerial } from '../model/tabNames';

export function useTabNames(serial: string | null) {
  const [all, setAll] = useState<TabNamesBySerial>({});
  const [editingTab, setEditingTab] = useState<string | null>(null);
  const [editingTabName, setEditingTabName] = useState('');

  useEffect(() => {
    let live = true;
    void loadPreferences().then((p) => live && setAll(readTabNames(p.fileManagerTabNames)));
    return () => {
      live = false;
    };
  }, []);

  const customTabNames = serial ? (all[serial] ?? {}) : {};

  const apply = (category: string, text: string) => {
    if (!serial) return;
    const next = renameTab(all, serial, category, text);
    setAll(next);
    updatePreferences({ fileManagerTabNames: next }).catch((error: unknown) =>
      sessionLog('warn', `[FileManager] Could not save tab names: ${String(error)}`),
    );
  };

  return {
    customTabNames,
    editingTab,
    editingTabName,
    setEditingTabName,
    startEditing(category: string) {
      setEditingTab(category);
      setEditingTabName(customTabNames[category] ?? category);
    },
    confirm() {
      if (editingTab) apply(editingTab, editingTabName);
      setEditingTab(null);
    },
    cancel: () => setEditingTab(null),
    resetToDefault() {
      if (editingTab) apply(editingTab, '');
      setEditingTab(null);
    },
  };
}
