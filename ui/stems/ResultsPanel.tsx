// The results view: every stem with its thumbnail, auditioning one stem or all of them in
// sync with mute and solo, handing stems to the editor or the batch processor, exporting a
// stem or an instrumental mix, and the way back.
import {
  ActionIcon,
  Button,
  Checkbox,
  Group,
  Menu,
  Stack,
  Table,
  Text,
  Title,
  Tooltip,
  VisuallyHidden,
} from '@mantine/core';
import { modals } from '@mantine/modals';
import { notifications } from '@mantine/notifications';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import {
  LineIcon,
  SAMPLE_EDITOR_ROUTE,
  appAnalytics,
  batchProcessorRoute,
  errorText,
  useSampleEditorIntake,
} from '../core';
import { audioContextManager } from '../audio';
import { hostFs, saveDialog } from '../host';
import { stemLabel } from './naming';
import { appendSampleToPack, listSamplePacks } from '../library';
import { batchReceiver, sendStemToBatch, stemFileName } from './batchHandOff';
import { SelectionBar } from './SelectionBar';
import { isSavedToLibrary } from './library';
import { askBeforeDiscard } from './discardQuestion';
import { LibraryStatus } from './LibraryStatus';
import { useStemsStore } from './storeContext';
import { formatOf, stemReaderFor, type StemReader } from './stemFiles';
import { STEM_ICONS } from './stemIcons';
import { StemThumbnail } from './StemThumbnail';
import { playStreamed, type StreamedTrack } from './streamedPlayback';
import type { StemsResult } from './types';
import { convertStemBitDepth, mixStems, type PeakColumn, type StemFormat } from './wav';

export const STEM_PEAK_COLUMNS = 800;
export const STEM_PEAK_TIMEOUT_MS = 30_000;
const PLAY_ALL_LEAD_SECONDS = 0.03;

// Fire and forget: the facade keeps its own failures.
const track = (action: string, stem: string): void =>
  void appAnalytics.track('stems_result_action', { action, stem });

function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  return Promise.race([
    work,
    new Promise<T>((_, reject) => setTimeout(() => reject(new Error(text)), ms)),
  ]);
}

// The stems of one result, read in pieces from where they are (job file, else library
// entry); what the view holds is their peaks and formats, never their audio.
class ResultStems {
  private readonly playable = new Map<
    string,
    Promise<{ reader: StemReader; format: StemFormat }>
  >();

  constructor(readonly result: StemsResult) {}

  private keep(key: string, found: Promise<{ reader: StemReader; format: StemFormat }>) {
    // A failure is not kept: the next action asks again.
    found.catch(() => this.forget(key));
    this.playable.set(key, found);
  }

  /** The thumbnail's columns; the format found on the way is kept for playing. */
  async peaks(key: string, columns: number): Promise<PeakColumn[]> {
    const reader = await stemReaderFor(this.result, key);
    const overview = await reader.overview(columns);
    this.keep(
      key,
      Promise.resolve().then(() => ({ reader, format: formatOf(overview) })),
    );
    return overview.peaks;
  }

  async track(key: string, output: AudioNode): Promise<StreamedTrack> {
    let found = this.playable.get(key);
    if (!found) {
      found = stemReaderFor(this.result, key).then(async (reader) => ({
        reader,
        format: formatOf(await reader.overview(0)),
      }));
      this.keep(key, found);
    }
    return { ...(await found), output };
  }

  /** Found again next time (the file went, or could not be read). */
  forget(key: string): void {
    this.playable.delete(key);
  }

  /** The stem's file whole, for a hand-off that needs all of it, from where it is now. */
  async bytes(key: string): Promise<Uint8Array> {
    return (await stemReaderFor(this.result, key)).whole();
  }
}

export function gainFor(key: string, muted: Set<string>, soloed: Set<string>): number {
  if (soloed.size > 0) return soloed.has(key) ? 1 : 0;
  return muted.has(key) ? 0 : 1;
}

const tickedBg = (ticked: boolean) => (ticked ? 'var(--mantine-primary-color-light)' : undefined);

function completedText(at: number): string {
  const d = new Date(at);
  const time = d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  const today = new Date().toDateString() === d.toDateString();
  return today
    ? `today ${time}`
    : `${d.toLocaleDateString(undefined, { day: 'numeric', month: 'short' })} ${time}`;
}

interface Playing {
  stop(): void;
}

export interface StemsResultsPanelProps {
  result: StemsResult;
  saving: boolean;
  onSaveToLibrary(): void;
  onInstrumentalSaved(entryId: string): void;
  onSplitAgain(): void;
  onChooseAnother(): void;
}

export function StemsResultsPanel({
  result,
  saving,
  onSaveToLibrary,
  onInstrumentalSaved,
  onSplitAgain,
  onChooseAnother,
}: StemsResultsPanelProps) {
  const [peaks, setPeaks] = useState<Record<string, PeakColumn[]>>({});
  const [failedThumbs, setFailedThumbs] = useState<Set<string>>(new Set());
  const [stemErrors, setStemErrors] = useState<Record<string, string>>({});
  const [muted, setMuted] = useState<Set<string>>(new Set());
  const [soloed, setSoloed] = useState<Set<string>>(new Set());
  const [playing, setPlaying] = useState(false);
  const [loadingPlayAll, setLoadingPlayAll] = useState(false);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [auditioning, setAuditioning] = useState<string | null>(null);
  const [auditionProgress, setAuditionProgress] = useState(0);
  const [creating, setCreating] = useState(false);
  const [instrumentalSaved, setInstrumentalSaved] = useState(false);
  const [packBytes, setPackBytes] = useState<number | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [instrumentalSelected, setInstrumentalSelected] = useState(false);
  const stems = useMemo(() => new ResultStems(result), [result]);
  const gains = useRef(new Map<string, GainNode>());
  const playAll = useRef<Playing | null>(null);
  const audition = useRef<Playing | null>(null);
  const playToken = useRef(0);
  const playOffset = useRef(0);
  const playStartedAt = useRef(0);
  const starting = useRef(false);

  const stopAudition = () => {
    audition.current?.stop();
    audition.current = null;
    setAuditioning(null);
    setAuditionProgress(0);
  };
  const stopPlayAll = (resetOffset = true) => {
    playToken.current++;
    playAll.current?.stop();
    playAll.current = null;
    gains.current.clear();
    setPlaying(false);
    if (resetOffset) playOffset.current = 0;
  };
  // Nothing decoded is kept: stopping the playback lets go of the few pieces it held.
  const releaseAudio = () => stopPlayAll();

  // A new result object starts afresh: thumbnails are computed one stem at a time.
  useEffect(() => {
    let alive = true;
    setPeaks({});
    setFailedThumbs(new Set());
    setStemErrors({});
    setPreviewError(null);
    setSelected(new Set());
    setInstrumentalSelected(false);
    setInstrumentalSaved(!!result.instrumentalEntryId);
    void (async () => {
      for (const stem of result.stems) {
        if (!alive) return;
        try {
          const columns = await withTimeout(
            stems.peaks(stem.key, STEM_PEAK_COLUMNS),
            STEM_PEAK_TIMEOUT_MS,
            'Timed out reading the stem',
          );
          if (alive) setPeaks((p) => ({ ...p, [stem.key]: columns }));
        } catch (error) {
          console.warn('[stems] thumbnail peaks failed', stem.key, errorText(error));
          if (alive) setFailedThumbs((f) => new Set(f).add(stem.key));
        }
      }
    })();
    return () => {
      alive = false;
      stopAudition();
      releaseAudio();
    };
  }, [result]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    for (const [key, node] of gains.current) node.gain.value = gainFor(key, muted, soloed);
  }, [muted, soloed]);

  const togglePlayAll = async () => {
    if (playing) {
      const ctx = audioContextManager.getContextSync();
      if (ctx) playOffset.current = ctx.currentTime - playStartedAt.current;
      stopPlayAll(false);
      return;
    }
    if (starting.current) return;
    starting.current = true;
    stopAudition();
    const mine = ++playToken.current;
    setLoadingPlayAll(true);
    const made: GainNode[] = [];
    try {
      const ctx = await audioContextManager.getAudioContext();
      const tracks: StreamedTrack[] = [];
      for (const stem of result.stems) {
        const gain = ctx.createGain();
        gain.gain.value = gainFor(stem.key, muted, soloed);
        gain.connect(ctx.destination);
        made.push(gain);
        gains.current.set(stem.key, gain);
        tracks.push(await stems.track(stem.key, gain));
        if (mine !== playToken.current) return;
      }
      const first = tracks[0].format;
      if (playOffset.current >= first.frames / first.sampleRate) playOffset.current = 0;
      const playback = await playStreamed(ctx, tracks, playOffset.current, {
        lead: PLAY_ALL_LEAD_SECONDS,
        onEnded: () => {
          if (mine !== playToken.current) return;
          playOffset.current = 0;
          stopPlayAll();
        },
        onError: () => {
          if (mine !== playToken.current) return;
          for (const stem of result.stems) stems.forget(stem.key);
          stopPlayAll();
          setPreviewError('Could not load the stems for preview.  Export still works.');
        },
      });
      if (mine !== playToken.current) {
        playback.stop();
        return;
      }
      playStartedAt.current = playback.startedAt;
      playAll.current = {
        stop: () => {
          playback.stop();
          for (const gain of made) gain.disconnect();
        },
      };
      made.length = 0;
      setPlaying(true);
    } catch {
      for (const stem of result.stems) stems.forget(stem.key);
      setPreviewError('Could not load the stems for preview.  Export still works.');
    } finally {
      // Gains of a start that did not play go with it.
      for (const gain of made) gain.disconnect();
      starting.current = false;
      setLoadingPlayAll(false);
    }
  };

  const toggleAudition = async (key: string) => {
    if (auditioning === key) {
      stopAudition();
      return;
    }
    if (starting.current) return;
    starting.current = true;
    stopAudition();
    stopPlayAll();
    const mine = ++playToken.current;
    try {
      const ctx = await audioContextManager.getAudioContext();
      const alone = await stems.track(key, ctx.destination);
      if (mine !== playToken.current) return;
      const playback = await playStreamed(ctx, [alone], 0, {
        lead: 0,
        onEnded: () => stopAudition(),
        onError: (error) => {
          stems.forget(key);
          stopAudition();
          setStemErrors((e) => ({ ...e, [key]: errorText(error, 'Could not play the stem.') }));
        },
      });
      if (mine !== playToken.current) {
        playback.stop();
        return;
      }
      let frame = 0;
      const follow = () => {
        const played = ctx.currentTime - playback.startedAt;
        setAuditionProgress(Math.min(1, Math.max(0, played / playback.duration)));
        frame = requestAnimationFrame(follow);
      };
      frame = requestAnimationFrame(follow);
      audition.current = {
        stop: () => {
          cancelAnimationFrame(frame);
          playback.stop();
        },
      };
      setAuditioning(key);
      setStemErrors(({ [key]: _, ...rest }) => rest);
      track('audition', key);
    } catch (error) {
      stems.forget(key);
      setStemErrors((e) => ({ ...e, [key]: errorText(error, 'Could not play the stem.') }));
    } finally {
      starting.current = false;
    }
  };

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
      setStemErrors((e) => ({ ...e, [key]: errorText(error, 'Could not read the stem.') }));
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
      setStemErrors((e) => ({ ...e, [key]: errorText(error, 'Could not read the stem.') }));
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
      setStemErrors((e) => ({
        ...e,
        [key]: errorText(error, 'Could not export the stem.'),
      }));
    }
  };

  const createInstrumental = async () => {
    const keys = result.stems.filter((s) => s.key !== 'vocals').map((s) => s.key);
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

  const toggleSet = (set: Set<string>, key: string) => {
    const next = new Set(set);
    if (!next.delete(key)) next.add(key);
    return next;
  };
  // Ticking only means something when the ticked stems can be sent somewhere.
  const packResult = result.packId ? { ...result, packId: result.packId } : null;
  const selectable = !!packResult && !!receiver;
  const rows = useMemo(
    () => result.stems.map((s, i) => ({ ...s, index: i + 1, label: stemLabel(s.key) })),
    [result],
  );

  return (
    <Stack>
      <div>
        <Title order={2}>Stems Ready</Title>
        <Text size="sm" c="dimmed">
          “{result.sourceName}” · {completedText(result.completedAt)}
        </Text>
      </div>
      <Group>
        {!isSavedToLibrary(result) && (
          <Button variant="default" onClick={onSaveToLibrary} loading={saving}>
            {result.librarySaveError ? 'Retry Save' : 'Save to Library'}
          </Button>
        )}
        <Button
          variant="default"
          onClick={() => void createInstrumental()}
          loading={creating}
          disabled={instrumentalSaved}
        >
          {instrumentalSaved ? 'Instrumental Saved' : 'Create Instrumental'}
        </Button>
        <Button
          autoContrast
          onClick={() => void togglePlayAll()}
          loading={loadingPlayAll}
          disabled={!!previewError}
        >
          {playing ? 'Pause' : 'Play All Stems'}
        </Button>
      </Group>
      <LibraryStatus result={result} packBytes={packBytes} />
      {previewError && (
        <Text size="sm" c="red.8">
          {previewError}
        </Text>
      )}
      <Table verticalSpacing="xs">
        <Table.Thead>
          <Table.Tr>
            <Table.Th>#</Table.Th>
            {selectable && (
              <Table.Th>
                <VisuallyHidden>Select</VisuallyHidden>
              </Table.Th>
            )}
            <Table.Th>Stem</Table.Th>
            <Table.Th w="45%">Waveform</Table.Th>
            <Table.Th>Mix</Table.Th>
            <Table.Th>Actions</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {rows.map((s) => {
            const broken = failedThumbs.has(s.key) || !!stemErrors[s.key];
            return (
              <Table.Tr key={s.key} bg={tickedBg(selected.has(s.key))}>
                <Table.Td>{s.index}</Table.Td>
                {selectable && (
                  <Table.Td>
                    <Checkbox
                      aria-label={`Select ${s.label}`}
                      checked={selected.has(s.key)}
                      onChange={() => setSelected((m) => toggleSet(m, s.key))}
                    />
                  </Table.Td>
                )}
                <Table.Td>
                  <Group gap={6} wrap="nowrap">
                    <LineIcon d={STEM_ICONS[s.key] ?? STEM_ICONS.other} size={18} />
                    <Text size="sm">{s.label}</Text>
                  </Group>
                </Table.Td>
                <Table.Td>
                  <StemThumbnail
                    label={s.label}
                    peaks={peaks[s.key]}
                    failed={failedThumbs.has(s.key)}
                    disabled={!!stemErrors[s.key]}
                    auditioning={auditioning === s.key}
                    progress={auditionProgress}
                    onPress={() => void toggleAudition(s.key)}
                  />
                  {stemErrors[s.key] && (
                    <Text size="xs" c="red.8">
                      {stemErrors[s.key]}
                    </Text>
                  )}
                </Table.Td>
                <Table.Td>
                  <Group gap={4} wrap="nowrap">
                    <Checkbox
                      label="Mute"
                      aria-label={`Mute ${s.label}`}
                      checked={muted.has(s.key) && soloed.size === 0}
                      onChange={() => setMuted((m) => toggleSet(m, s.key))}
                    />
                    <Checkbox
                      label="Solo"
                      aria-label={`Solo ${s.label}`}
                      checked={soloed.has(s.key)}
                      onChange={() => setSoloed((m) => toggleSet(m, s.key))}
                    />
                  </Group>
                </Table.Td>
                <Table.Td>
                  <Group gap={4} wrap="nowrap">
                    <Tooltip label={auditioning === s.key ? 'Pause' : 'Play just this stem'}>
                      <ActionIcon
                        variant="default"
                        size="lg"
                        aria-label={`${auditioning === s.key ? 'Pause' : 'Play'} ${s.label} alone`}
                        disabled={broken}
                        onClick={() => void toggleAudition(s.key)}
                      >
                        <span aria-hidden>{auditioning === s.key ? '❚❚' : '▶'}</span>
                      </ActionIcon>
                    </Tooltip>
                    {editor && (
                      <Tooltip label="Open in the Sample Editor">
                        <Button
                          variant="default"
                          size="compact-md"
                          aria-label={`Edit ${s.label} in the Sample Editor`}
                          onClick={() => openInEditor(s.key, s.name)}
                        >
                          Edit
                        </Button>
                      </Tooltip>
                    )}
                    <Menu position="bottom-end">
                      <Menu.Target>
                        <ActionIcon
                          variant="default"
                          size="lg"
                          aria-label={`More actions for ${s.label}`}
                        >
                          <span aria-hidden>⋯</span>
                        </ActionIcon>
                      </Menu.Target>
                      <Menu.Dropdown>
                        {receiver && (
                          <Menu.Item onClick={() => void sendStem(s.key, s.name)}>
                            Send to Batch Processor
                          </Menu.Item>
                        )}
                        <Menu.Item onClick={() => void exportStem(s.key, s.name)}>
                          Export as WAV
                        </Menu.Item>
                      </Menu.Dropdown>
                    </Menu>
                  </Group>
                </Table.Td>
              </Table.Tr>
            );
          })}
          {selectable && result.instrumentalEntryId && (
            <Table.Tr bg={tickedBg(instrumentalSelected)}>
              <Table.Td>{rows.length + 1}</Table.Td>
              <Table.Td>
                <Checkbox
                  aria-label="Select Instrumental"
                  checked={instrumentalSelected}
                  onChange={() => setInstrumentalSelected((v) => !v)}
                />
              </Table.Td>
              <Table.Td>
                <Text size="sm">Instrumental</Text>
              </Table.Td>
              <Table.Td colSpan={3}>
                {/* Not dimmed: grey text loses its contrast on a ticked row's tint. */}
                <Text size="sm">Everything except vocals</Text>
              </Table.Td>
            </Table.Tr>
          )}
        </Table.Tbody>
      </Table>
      {packResult && (
        <SelectionBar
          result={packResult}
          selected={selected}
          instrumentalSelected={instrumentalSelected}
          receiver={receiver}
          busy={creating}
          readStem={(key) => readOne(key)}
          releaseAudio={releaseAudio}
          track={track}
          onSent={openBatch}
        />
      )}
      <Text size="sm" c="dimmed">
        Stems are full length. Trim or chop in the editor before sending to your device. Vocals can
        bleed into other stems. Drums and bass usually come out cleanest.
      </Text>
      <Group>
        <Button
          variant="default"
          onClick={() => askBeforeDiscard(result, 'split again', onSplitAgain)}
        >
          Split This Song Again
        </Button>
        <Button
          variant="default"
          onClick={() => askBeforeDiscard(result, 'choose another song', onChooseAnother)}
        >
          Choose a Different Song
        </Button>
        {playing && (
          <Button variant="subtle" onClick={() => stopPlayAll()}>
            Stop Preview
          </Button>
        )}
      </Group>
    </Stack>
  );
}
