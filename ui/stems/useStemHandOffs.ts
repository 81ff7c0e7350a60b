// What the results view hands on: a stem to the Sample Editor (asking first when the editor
// holds work) or to the Batch Processor, a stem exported as WAV, and the instrumental mix,
// added to the result's pack or saved where the user chooses; and the pack's size.
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import {
  SAMPLE_EDITOR_ROUTE,
  batchProcessorRoute,
  errorText,
  useSampleEditorIntake,
} from '../core';
import { hostFs, saveDialog } from '../host';
import { appendSampleToPack, listSamplePacks } from '../library';
import { batchReceiver, sendStemToBatch, stemFileName } from './batchHandOff';
import type { ResultStems } from './resultStems';
import { instrumentalKeys } from './resultsView';
import { useStemsStore } from './storeContext';
import type { StemsResult } from './types';
import { convertStemBitDepth, mixStems } from './wav';

export interface StemHandOffOptions {
  result: StemsResult;
  stems: ResultStems;
  onStemError(key: string, text: string): void;
  /** Stops what plays before a stem leaves the view. */
  stopPlayAll(): void;
  releaseAudio(): void;
  onInstrumentalSaved(entryId: string): void;
  track(action: string, stem: string): void;
}

export function useStemHandOffs(options: StemHandOffOptions) {
  const { result, stems, onStemError, stopPlayAll, releaseAudio, onInstrumentalSaved, track } =
    options;
  const [creating, setCreating] = useState(false);
  const [instrumentalSaved, setInstrumentalSaved] = useState(!!result.instrumentalEntryId);
  const [packBytes, setPackBytes] = useState<number | null>(null);
  const [shownResult, setShownResult] = useState(result);
  if (shownResult !== result) {
    setShownResult(result);
    setInstrumentalSaved(!!result.instrumentalEntryId);
  }

  const readOne = (key: string) => stems.bytes(key);

  const navigate = useNavigate();
  const { setPendingEditorFile } = useStemsStore();
  const editor = useSampleEditorIntake();
  const editorHasWork = (editor?.activeFiles.length ?? 0) > 0;
  const openStemInEditor = async (key: string, name: string) => {
    try {
      stopPlayAll();
      const converted = convertStemBitDepth(await readOne(key), result.bitDepth);
      setPendingEditorFile(
        new File([converted.bytes as BlobPart], stemFileName(name), { type: 'audio/wav' }),
      );
      void navigate(SAMPLE_EDITOR_ROUTE);
    } catch (error) {
      onStemError(key, errorText(error, 'Could not read the stem.'));
    }
  };
  const openInEditor = (key: string, name: string) => {
    if (!editorHasWork) return void openStemInEditor(key, name);
    modals.openConfirmModal({
      title: 'Replace Current Work?',
      children: 'The editor has unsaved samples loaded. Opening this stem replaces them.',
      labels: { confirm: 'Replace', cancel: 'Cancel' },
      confirmProps: { color: 'red' },
      onConfirm: () => void openStemInEditor(key, name),
    });
  };

  const receiver = batchReceiver();
  const openBatch = () => {
    const to = batchProcessorRoute.to();
    if (to) void navigate(to);
  };
  const sendStem = async (key: string, name: string) => {
    if (!receiver) return;
    try {
      await sendStemToBatch(name, () => readOne(key), receiver);
      stopPlayAll();
      track('batch', key);
      openBatch();
    } catch (error) {
      onStemError(key, errorText(error, 'Could not read the stem.'));
    }
  };

  const exportStem = async (key: string, name: string) => {
    try {
      const path = await saveDialog({
        title: 'Export Stem',
        defaultPath: stemFileName(name),
        filters: [{ name: 'WAV Audio', extensions: ['wav'] }],
      });
      if (!path) return;
      const converted = convertStemBitDepth(await readOne(key), result.bitDepth);
      await hostFs.writeFile(path, converted.bytes);
      notifications.show({ title: 'Stem Exported', message: `Saved ${name}.wav`, color: 'green' });
      track('export', key);
    } catch (error) {
      onStemError(key, errorText(error, 'Could not export the stem.'));
    }
  };

  const createInstrumental = async () => {
    const keys = instrumentalKeys(result);
    releaseAudio();
    setCreating(true);
    try {
      const name = `${result.sourceName} (Instrumental)`;
      if (result.packId) {
        const mix = await mixStems(
          keys.map((k) => () => readOne(k)),
          result.bitDepth,
        );
        const entry = await appendSampleToPack(result.packId, {
          id: '',
          name,
          audioData: mix,
          sampleRate: 44_100,
          bitDepth: result.bitDepth,
          channels: 2,
          sourceLabel: 'Stem Splitter',
        });
        setInstrumentalSaved(true);
        onInstrumentalSaved(entry.id);
        track('instrumental', 'all');
        notifications.show({
          color: 'green',
          title: 'Instrumental Saved',
          message: `Added "${name}" to ${result.packName}.`,
        });
        return;
      }
      const path = await saveDialog({
        title: 'Export Instrumental',
        defaultPath: stemFileName(name),
        filters: [{ name: 'WAV Audio', extensions: ['wav'] }],
      });
      if (!path) return;
      const mix = await mixStems(
        keys.map((k) => () => readOne(k)),
        result.bitDepth,
      );
      await hostFs.writeFile(path, mix);
      setInstrumentalSaved(true);
      track('instrumental', 'all');
    } catch (error) {
      notifications.show({
        title: 'Instrumental Failed',
        message: errorText(error, 'Could not create the instrumental.'),
        color: 'red',
      });
    } finally {
      setCreating(false);
    }
  };

  // The size of the library pack, read again whenever the pack or its instrumental changes.
  useEffect(() => {
    if (!result.packId) return;
    let alive = true;
    listSamplePacks()
      .then((packs) => {
        const pack = packs.find((p) => p.id === result.packId);
        if (alive) setPackBytes(pack ? pack.totalBytes : null);
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [result.packId, instrumentalSaved]);

  return {
    readOne,
    editor,
    openInEditor,
    receiver,
    openBatch,
    sendStem,
    exportStem,
    createInstrumental,
    creating,
    instrumentalSaved,
    packBytes,
  };
}
