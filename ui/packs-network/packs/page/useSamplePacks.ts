// The state of the packs page and every action on it. Mutations share one busy guard; a pack
// read whose selection changed meanwhile is dropped.
import { errorText, RecordDamageError, type LeftOutRecord } from '../../../core';
import { throttleProgress } from './progressThrottle';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { LeftOutFile } from '../../../audio';
import {
  packLog,
  exportPackZip,
  addSamplePack,
  deleteSamplePack,
  duplicateSamplePack,
  getSamplePack,
  listSamplePacks,
  updateSamplePack,
  type CancelToken,
  type SamplePack,
  type SamplePackSummary,
  type PackNotice,
} from '../../../library';
import type { ImportProgress } from '../packImport';
import { createPackMutationGuard } from './packMutationGuard';
import {
  desktopImportFiles,
  importPackFromFolder,
  importPackFromZip,
  type ImportFiles,
} from './importActions';
import { normaliseTags, sampleCountText } from './packPageText';
import { addFilesToPack, leftOutText } from '../addToPack';

const failure = (error: unknown, fallback: string) => errorText(error, fallback);

export function showPackNotice(notice: PackNotice): void {
  notifications.show({ ...notice });
}

export function useSamplePacks(
  initialPackId: string | null,
  files: ImportFiles = desktopImportFiles,
) {
  const [listed, setListed] = useState<SamplePackSummary[]>([]);
  // Records that do not fit their schema, found by the list or on opening a pack: left out of
  // the list, named, and deletable.
  const [damaged, setDamaged] = useState<LeftOutRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(initialPackId);
  const [loaded, setLoaded] = useState<{ id: string; pack: SamplePack | null } | null>(null);
  const [busy, setBusy] = useState(false);
  const [importing, setImporting] = useState(false);
  const [importProgress, setImportProgress] = useState<ImportProgress | null>(null);
  const progressShown = useMemo(() => throttleProgress(setImportProgress), []);
  const [importNotice, setImportNotice] = useState<string | null>(null);
  const [importNotAdded, setImportNotAdded] = useState<LeftOutFile[]>([]);
  // The files an "Add files" left out of the pack, each with its reason.
  const [addReport, setAddReport] = useState<string | null>(null);
  const [packVersion, setPackVersion] = useState(0);
  const guard = useMemo(() => createPackMutationGuard(setBusy), []);
  const tokenRef = useRef<CancelToken>({ cancelled: false });

  const reloadList = useCallback(async () => {
    try {
      const left: LeftOutRecord[] = [];
      const all = await listSamplePacks({
        onDamaged: (damage, key) => left.push({ key, text: damage.message }),
      });
      setListed(all);
      // a pack whose summary fits but whose record did not, found on opening it, stays named
      setDamaged((known) => [
        ...left,
        ...known.filter(
          (k) => all.some((p) => p.id === k.key) && !left.some((l) => l.key === k.key),
        ),
      ]);
      setError(null);
    } catch (e) {
      setError(failure(e, 'Failed to load packs'));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void Promise.resolve().then(reloadList);
  }, [reloadList]);

  // A read that comes back after the selection moved on is dropped.
  useEffect(() => {
    if (!selectedId) return;
    let current = true;
    getSamplePack(selectedId)
      .then((read) => {
        if (current) setLoaded({ id: selectedId, pack: read });
      })
      .catch((e) => {
        if (!current) return;
        if (e instanceof RecordDamageError) {
          const text = e.message;
          setDamaged((known) =>
            known.some((k) => k.key === selectedId) ? known : [...known, { key: selectedId, text }],
          );
          setSelectedId(null);
        } else setError(failure(e, 'Failed to load pack'));
      });
    return () => {
      current = false;
    };
  }, [selectedId, packVersion]);
  const pack = loaded && loaded.id === selectedId ? loaded.pack : null;
  const packs = useMemo(
    () => listed.filter((p) => !damaged.some((d) => d.key === p.id)),
    [listed, damaged],
  );

  const rereadPack = () => setPackVersion((v) => v + 1);

  const mutate = useCallback(
    async (label: string, fallback: string, work: () => Promise<void>) => {
      await guard.run(label, async () => {
        try {
          await work();
        } catch (e) {
          setError(failure(e, fallback));
        }
      });
    },
    [guard],
  );

  const createPack = (name: string, description: string) =>
    mutate('create', 'Failed to create pack', async () => {
      const created = await addSamplePack({
        name: name.trim(),
        ...(description.trim() ? { description: description.trim() } : {}),
        samples: [],
      });
      await reloadList();
      setSelectedId(created.id);
    });

  const saveDetails = (name: string, tags: string[]) => {
    if (!pack || !name.trim()) return Promise.resolve();
    const id = pack.id;
    return mutate('rename', 'Failed to save pack details', async () => {
      await updateSamplePack(id, { name: name.trim(), tags: normaliseTags(tags) });
      await reloadList();
      rereadPack();
    });
  };

  const duplicatePack = () => {
    if (!pack) return Promise.resolve();
    const { id, name } = pack;
    return mutate('duplicate', 'Failed to duplicate pack', async () => {
      const copy = await duplicateSamplePack(id, `${name} (copy)`);
      await reloadList();
      setSelectedId(copy.id);
    });
  };

  const deletePack = () => {
    if (!pack) return Promise.resolve();
    const { id } = pack;
    return mutate('delete', 'Failed to delete pack', async () => {
      await deleteSamplePack(id);
      setSelectedId(null);
      await reloadList();
    });
  };

  /** Deletes a record that does not fit its schema: only its id and folder are needed. */
  const deleteDamaged = (id: string) =>
    mutate('delete', 'Failed to delete the record', async () => {
      await deleteSamplePack(id);
      setDamaged((known) => known.filter((k) => k.key !== id));
      await reloadList();
    });

  const removeSamples = (ids: Set<string>) => {
    if (!pack) return Promise.resolve();
    const { id, samples } = pack;
    return mutate('delete-entries', 'Failed to remove samples', async () => {
      await updateSamplePack(id, { samples: samples.filter((s) => !ids.has(s.id)) });
      rereadPack();
      await reloadList();
    });
  };

  const exportPack = () => {
    if (!pack) return Promise.resolve();
    const { id, name } = pack;
    const notificationId = `pack-export-${id}`;
    return guard.run('export', async () => {
      notifications.show({
        id: notificationId,
        loading: true,
        title: 'Exporting pack',
        message: `Building ${name}.zip...`,
        autoClose: false,
      });
      try {
        const result = await exportPackZip(id);
        if (!result) {
          notifications.update({
            id: notificationId,
            loading: false,
            color: 'red',
            title: 'Export failed',
            message: 'Pack not found.',
            autoClose: 4000,
          });
        } else if (result.outcome === 'cancelled') {
          notifications.hide(notificationId);
        } else {
          notifications.update({
            id: notificationId,
            loading: false,
            color: 'green',
            title: 'Pack exported',
            message: `${result.filename} • ${sampleCountText(result.sampleCount)}`,
            autoClose: 4000,
          });
        }
      } catch (e) {
        notifications.update({
          id: notificationId,
          loading: false,
          color: 'red',
          title: 'Export failed',
          message: failure(e, 'Failed to export pack'),
          autoClose: 5000,
        });
      }
    });
  };

  const importView = () => ({
    token: tokenRef.current,
    setImporting,
    setProgress: progressShown,
    setNotice: setImportNotice,
    showNotAdded: setImportNotAdded,
    showError: (text: string) => setError(text),
    notify: showPackNotice,
    landed: async (packId: string) => {
      await reloadList();
      setSelectedId(packId || null);
    },
  });

  // Files from the computer (chosen or dropped) into the pack on show.
  const addFiles = (chosen: readonly File[]) => {
    if (!pack || chosen.length === 0) return Promise.resolve();
    const { id, name } = pack;
    const token = tokenRef.current;
    return mutate('add files', 'Failed to add files to the pack', async () => {
      token.cancelled = false;
      setAddReport(null);
      setImporting(true);
      progressShown(null);
      try {
        const outcome = await addFilesToPack({
          packId: id,
          token,
          onProgress: progressShown,
          files: chosen.map((file) => ({
            name: file.name,
            size: file.size,
            read: async () => new Uint8Array(await file.arrayBuffer()),
          })),
        });
        if (outcome.leftOut.length > 0) setAddReport(leftOutText(outcome.leftOut));
        if (outcome.added > 0)
          notifications.show({
            color: 'green',
            title: 'Samples added',
            message: `${sampleCountText(outcome.added)} added to ${name}.`,
          });
        packLog('info', `Added ${outcome.added} of ${chosen.length} files to pack ${id}`);
      } finally {
        setImporting(false);
        progressShown(null);
        token.cancelled = false;
        rereadPack();
        await reloadList();
      }
    });
  };

  const importFolder = () => importPackFromFolder(files, guard, importView());
  const importZip = () => importPackFromZip(files, guard, importView());
  const cancelImport = () => {
    tokenRef.current.cancelled = true;
    packLog('info', 'Import cancelled by user');
  };

  return {
    packs,
    damaged,
    deleteDamaged,
    loading,
    error,
    setError,
    selectedId,
    select: setSelectedId,
    pack,
    rereadPack,
    busy,
    guard,
    importing,
    importProgress,
    importNotice,
    clearImportNotice: () => setImportNotice(null),
    importNotAdded,
    clearImportNotAdded: () => setImportNotAdded([]),
    addReport,
    clearAddReport: () => setAddReport(null),
    addFiles,
    createPack,
    saveDetails,
    duplicatePack,
    deletePack,
    removeSamples,
    exportPack,
    importFolder,
    importZip,
    cancelImport,
  };
}
