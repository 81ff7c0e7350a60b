// Opens a slot's sound in the sample editor: its bytes (stored copy when it still matches, else
// downloaded) become a fresh document in the mode its metadata asks for, with its loop, root
// note and tempo, a multisample's regions as zones, and the slot it came from remembered.
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { SAMPLE_EDITOR_ROUTE, useSampleEditorIntake, errorText } from '../../core';
import { slotRecordOf } from '../../device';
import type { FileManagerController } from '../loader/FileManagerController';
import { soundName } from '../loader/slotSoundReads';
import { openingActions, planEditorOpening } from '../operations/editorOpening';
import { createWavFile } from '../transfer/soundFiles';

const ZONES_ADJUSTED_TEXT =
  'Some zone ranges in this sample were adjusted on load so every zone keeps its root note and key coverage stays gap-free. Check the Range column before re-exporting.';

export function useOpenSlotInEditor(controller: FileManagerController, serial: string | null) {
  const editor = useSampleEditorIntake();
  const navigate = useNavigate();
  const [opening, setOpening] = useState<number | null>(null);
  // the download's share in percent; null while nothing is known (a stored copy, or no size)
  const [percent, setPercent] = useState<number | null>(null);

  const handleEdit = async (slot: number) => {
    const row = controller.rowOf(slot);
    if (!editor || !row || !serial || opening !== null) return;
    setOpening(slot);
    controller.pauseMetadataLoading();
    controller.setError(null);
    try {
      // the sound as the device holds it now, with the record its bytes were checked against
      const sound = await controller.slotSound(slot, (done, total) =>
        setPercent(total > 0 ? Math.round((done / total) * 100) : null),
      );
      const { data } = sound;
      const metadata =
        sound.metadata ?? (await controller.ops().getFileMetadata(row.nodeId)) ?? undefined;
      const rate = metadata?.samplerate || 44100;
      const channels = metadata?.channels || 1;
      const name = soundName(row, sound.metadata, '');
      const plan = planEditorOpening({
        metadata: (metadata ?? {}) as Record<string, unknown>,
        data,
        slot,
        displayName: name,
        sampleRate: rate,
        channels,
      });
      const format = { format: metadata?.format, samplerate: rate, channels };
      // decoded before the document is touched, so a sound that cannot be read changes nothing
      const files = await Promise.all(
        plan.zones.length > 0
          ? plan.zones.map(async (zone) => {
              const bytes = data.subarray(zone.startByte, zone.endByte);
              const info = await editor.decodeForEditor(
                createWavFile(bytes, format),
                `${plan.presetName}_${zone.root}.wav`,
              );
              return {
                name: `${plan.presetName}_${zone.root}.wav`,
                bytes,
                info: {
                  ...info,
                  fileSize: bytes.length,
                  loopStart: zone.loopStart,
                  loopEnd: zone.loopEnd,
                  hasLoopData: zone.loopStart >= 0,
                  rootNote: zone.root,
                },
                root: zone.root,
                hikeyOverride: zone.hikeyOverride,
              };
            })
          : [
              (async () => {
                const wav = createWavFile(data, format);
                const info = await editor.decodeForEditor(wav, `${plan.presetName}.wav`);
                return {
                  name: `${plan.presetName}.wav`,
                  bytes: wav,
                  info: {
                    ...info,
                    loopStart: plan.loopStart,
                    loopEnd: plan.loopEnd,
                    hasLoopData: plan.loopStart >= 0,
                    rootNote: plan.root,
                  },
                  root: plan.root,
                  hikeyOverride: undefined,
                };
              })(),
            ],
      );
      const actions = openingActions(
        plan,
        files.map((f) => ({
          file: new File([f.bytes as BlobPart], f.name, { type: 'audio/wav' }),
          info: f.info,
          root: f.root,
          hikeyOverride: f.hikeyOverride,
        })),
        {
          slot,
          nodeId: row.nodeId,
          serial,
          sampleRate: rate,
          channels,
          // the sound opened, as the device described it: the editor's send states it
          record: slotRecordOf(sound.metadata, data.length),
        },
      );
      // one step in the editor's history: undoing it goes back to what was open before
      editor.dispatch({ type: 'BATCH', payload: { description: `Open slot ${slot}`, actions } });
      if (plan.zonesAdjusted)
        notifications.show({
          color: 'yellow',
          title: 'Zone ranges adjusted',
          message: ZONES_ADJUSTED_TEXT,
          autoClose: 8000,
        });
      void navigate(SAMPLE_EDITOR_ROUTE);
    } catch (error) {
      controller.setError(errorText(error, 'Failed to open sample in editor'));
    } finally {
      setOpening(null);
      setPercent(null);
      controller.onUserActionComplete();
    }
  };

  return { handleEdit, opening, percent };
}
