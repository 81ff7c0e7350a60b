// The results view: every stem with its thumbnail, auditioning one stem or all of them in
// sync with mute and solo (`useStemsPlayback`), handing stems to the editor or the batch
// processor, exporting a stem or an instrumental mix (`useStemHandOffs`), and the way back.
import { Button, Checkbox, Group, Stack, Table, Text, Title, VisuallyHidden } from '@mantine/core';
import { useEffect, useMemo, useState } from 'react';
import { appAnalytics, errorText } from '../core';
import { askBeforeDiscard } from './discardQuestion';
import { isSavedToLibrary } from './library';
import { LibraryStatus } from './LibraryStatus';
import { stemLabel } from './naming';
import { ResultStems, STEM_PEAK_COLUMNS, STEM_PEAK_TIMEOUT_MS, withTimeout } from './resultStems';
import { completedText, toggled } from './resultsView';
import { SelectionBar } from './SelectionBar';
import { StemRow, tickedBg } from './StemRow';
import type { StemsResult } from './types';
import { useStemHandOffs } from './useStemHandOffs';
import { useStemsPlayback } from './useStemsPlayback';
import type { PeakColumn } from './wav';

// Fire and forget: the facade keeps its own failures.
const track = (action: string, stem: string): void =>
  void appAnalytics.track('stems_result_action', { action, stem });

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
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [instrumentalSelected, setInstrumentalSelected] = useState(false);
  const stems = useMemo(() => new ResultStems(result), [result]);
  const stemError = (key: string, text: string | null) =>
    setStemErrors(({ [key]: _, ...rest }) => (text === null ? rest : { ...rest, [key]: text }));
  const listening = useStemsPlayback(result, stems, stemError, track);
  const handOffs = useStemHandOffs({
    result,
    stems,
    onStemError: stemError,
    stopPlayAll: listening.stopPlayAll,
    releaseAudio: listening.releaseAudio,
    onInstrumentalSaved,
    track,
  });

  // A new result object starts afresh: thumbnails are computed one stem at a time.
  const [shownResult, setShownResult] = useState(result);
  if (shownResult !== result) {
    setShownResult(result);
    setPeaks({});
    setFailedThumbs(new Set());
    setStemErrors({});
    setSelected(new Set());
    setInstrumentalSelected(false);
  }
  useEffect(() => {
    let alive = true;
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
    };
  }, [result, stems]);

  // Ticking only means something when the ticked stems can be sent somewhere.
  const packResult = result.packId ? { ...result, packId: result.packId } : null;
  const selectable = !!packResult && !!handOffs.receiver;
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
          onClick={() => void handOffs.createInstrumental()}
          loading={handOffs.creating}
          disabled={handOffs.instrumentalSaved}
        >
          {handOffs.instrumentalSaved ? 'Instrumental Saved' : 'Create Instrumental'}
        </Button>
        <Button
          autoContrast
          onClick={() => void listening.togglePlayAll()}
          loading={listening.loadingPlayAll}
          disabled={!!listening.previewError}
        >
          {listening.playing ? 'Pause' : 'Play All Stems'}
        </Button>
      </Group>
      <LibraryStatus result={result} packBytes={handOffs.packBytes} />
      {listening.previewError && (
        <Text size="sm" c="red.8">
          {listening.previewError}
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
          {rows.map((s) => (
            <StemRow
              key={s.key}
              s={s}
              selectable={selectable}
              ticked={selected.has(s.key)}
              onTick={() => setSelected((m) => toggled(m, s.key))}
              peaks={peaks[s.key]}
              thumbFailed={failedThumbs.has(s.key)}
              error={stemErrors[s.key]}
              listening={listening}
              handOffs={handOffs}
            />
          ))}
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
          receiver={handOffs.receiver}
          busy={handOffs.creating}
          readStem={handOffs.readOne}
          releaseAudio={listening.releaseAudio}
          track={track}
          onSent={handOffs.openBatch}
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
        {listening.playing && (
          <Button variant="subtle" onClick={() => listening.stopPlayAll()}>
            Stop Preview
          </Button>
        )}
      </Group>
    </Stack>
  );
}
