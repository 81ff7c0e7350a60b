// The configure view: the song (picked, dropped or kept from before), its waveform with an
// optional selection and preview, and the output card with packs, stems and bit depth.
import { Button, Group, Loader, Paper, Select, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { audioContextManager } from '../audio';
import { WaveformDisplay } from '../waveform';
import { formatStemsDuration, stemCountWord, stemLabel } from './naming';
import { MIN_SELECTION_SECONDS, regionFromMarkers } from './source';
import { SPLIT_MAX_SECONDS } from './limits';
import { LineIcon } from '../core';
import { SONG_ICON, STEM_ICONS } from './stemIcons';
import { playBufferOnce } from './playOnce';
import type { StemsRegion } from './types';

export interface StemsSourcePanelProps {
  source: { path: string; name: string } | null;
  staging: boolean;
  previewBuffer: AudioBuffer | null;
  decoding: boolean;
  sourceDuration: number | null;
  previewUnavailable: boolean;
  /** Why the file gets no preview, when it was refused before it was read. */
  previewRefusal?: string | null;
  region: StemsRegion | null;
  onRegionChange(region: StemsRegion | null): void;
  onChooseFile(): void;
  onDropFiles(files: File[]): void;
  onChooseFromLibrary(): void;
  /** Absent unless the sample editor holds exactly one sample. */
  onUseEditorSample?: () => void;
  packList: ReactNode;
  /** The stems the chosen pack (or, before one is installed, the first offered) writes. */
  stems: readonly string[];
  bitDepth: 16 | 24;
  onBitDepthChange(depth: 16 | 24): void;
  startBlocked: boolean;
  onStart(): void;
}

// Plays the decoded song once from the selection's start; a newer start or a stop wins.
function usePreviewPlayer(buffer: AudioBuffer | null) {
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const token = useRef(0);
  const stopRef = useRef<() => void>(() => undefined);
  const stop = () => {
    token.current++;
    stopRef.current();
    stopRef.current = () => undefined;
    setPlaying(false);
  };
  const start = async (from: number, to: number) => {
    stop();
    if (!buffer) return;
    const mine = token.current;
    const ctx = await audioContextManager.getAudioContext();
    if (mine !== token.current) return;
    stopRef.current = playBufferOnce(ctx, buffer, {
      from,
      duration: Math.max(0, to - from),
      onFrame: (seconds) => setPosition(from + seconds),
      onEnded: () => {
        if (mine === token.current) stop();
      },
    });
    setPlaying(true);
  };
  useEffect(() => () => stop(), [buffer]);
  return { playing, position, start, stop };
}

export function StemsSourcePanel(props: StemsSourcePanelProps) {
  const { source, previewBuffer, region } = props;
  const [dragging, setDragging] = useState(false);
  const player = usePreviewPlayer(previewBuffer);
  const tooShort = region !== null && region.end - region.start < MIN_SELECTION_SECONDS;
  // A whole song longer than the service splits at once is not offered (the preview, the
  // probe or the frames counted found its length); a part of it may be.
  const wholeTooLong =
    region === null && props.sourceDuration != null && props.sourceDuration > SPLIT_MAX_SECONDS;
  const keys = props.stems;
  const drop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    props.onDropFiles(Array.from(e.dataTransfer.files));
  };
  const dragProps = {
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      setDragging(true);
    },
    onDragLeave: () => setDragging(false),
    onDrop: drop,
  };
  const moveMarkers = (a: number, b: number) => {
    if (previewBuffer) props.onRegionChange(regionFromMarkers(a, b, previewBuffer.duration));
  };
  return (
    <Stack>
      <Text fw={700}>Source</Text>
      {source ? (
        <Paper withBorder p="sm" {...dragProps}>
          <Group justify="space-between" wrap="nowrap">
            <Group gap="xs" wrap="nowrap" style={{ minWidth: 0 }}>
              <LineIcon d={SONG_ICON} />
              <Stack gap={0} style={{ minWidth: 0 }}>
                <Text size="sm" fw={600} truncate>
                  {source.name}
                </Text>
                {props.sourceDuration != null && (
                  <Text size="xs" c="dimmed">
                    {formatStemsDuration(props.sourceDuration)}
                  </Text>
                )}
              </Stack>
            </Group>
            <Button variant="default" onClick={props.onChooseFile} loading={props.staging}>
              Choose a Different File
            </Button>
          </Group>
        </Paper>
      ) : (
        <Paper
          withBorder
          p="xl"
          role="group"
          aria-label="Source file"
          style={{
            borderStyle: 'dashed',
            borderColor: dragging ? 'var(--mantine-primary-color-filled)' : undefined,
          }}
          {...dragProps}
        >
          <Stack align="center">
            <Text>
              {dragging ? 'Drop the song here' : 'Drop a song here to split it into stems'}
            </Text>
            <Group justify="center">
              <Button autoContrast onClick={props.onChooseFile} loading={props.staging}>
                Browse for an Audio File
              </Button>
              {props.onUseEditorSample && (
                <Button
                  variant="default"
                  onClick={props.onUseEditorSample}
                  disabled={props.staging}
                >
                  Use Current Editor Sample
                </Button>
              )}
              <Button
                variant="default"
                onClick={props.onChooseFromLibrary}
                disabled={props.staging}
              >
                Choose from Library
              </Button>
            </Group>
          </Stack>
        </Paper>
      )}
      {source && props.decoding && (
        <Group gap="xs">
          <Loader size="sm" aria-label="Loading the waveform" />
        </Group>
      )}
      {source && previewBuffer && (
        <Stack gap="xs">
          <WaveformDisplay
            audioBuffer={previewBuffer}
            height={160}
            showTimeRuler
            showLoop={false}
            inPoint={region?.start ?? 0}
            outPoint={region?.end ?? previewBuffer.duration}
            onInPointChange={(s) => moveMarkers(s, region?.end ?? previewBuffer.duration)}
            onOutPointChange={(s) => moveMarkers(region?.start ?? 0, s)}
            onMarkerDragEnd={player.stop}
            isPlaying={player.playing}
            playbackPosition={player.playing ? player.position : undefined}
          />
          <Group justify="space-between">
            <Group gap="xs">
              <Button
                variant="default"
                onClick={() =>
                  player.playing
                    ? player.stop()
                    : void player.start(region?.start ?? 0, region?.end ?? previewBuffer.duration)
                }
              >
                {player.playing ? 'Stop' : region ? 'Preview Selection' : 'Preview'}
              </Button>
              {region && (
                <Button
                  variant="subtle"
                  onClick={() => {
                    player.stop();
                    props.onRegionChange(null);
                  }}
                >
                  Clear Selection
                </Button>
              )}
            </Group>
            <Text size="sm" c={tooShort ? 'red.8' : undefined}>
              {region
                ? `Selection: ${(region.end - region.start).toFixed(1)}s`
                : `Whole track: ${previewBuffer.duration.toFixed(1)}s`}
            </Text>
          </Group>
          <Text size="sm" c={tooShort || wholeTooLong ? 'red.8' : 'dimmed'}>
            {tooShort
              ? 'Selection is too short. Drag out to at least 1 second to extract.'
              : wholeTooLong
                ? `At most ${formatStemsDuration(SPLIT_MAX_SECONDS)} can be split at once. Drag the markers to pick a part of up to ${formatStemsDuration(SPLIT_MAX_SECONDS)}.`
                : 'Drag the markers to separate just part of the track. With the markers at the ends the whole song is separated.'}
          </Text>
        </Stack>
      )}
      {source && props.previewUnavailable && (
        <Paper withBorder p="sm" role="status">
          <Text size="sm" fw={600}>
            Preview not available for this file
          </Text>
          {props.previewRefusal && <Text size="sm">{props.previewRefusal}</Text>}
          {props.sourceDuration != null && props.sourceDuration > SPLIT_MAX_SECONDS ? (
            <Text size="sm">
              At most {formatStemsDuration(SPLIT_MAX_SECONDS)} can be split at once, so cut the file
              into parts of up to {formatStemsDuration(SPLIT_MAX_SECONDS)} first.
            </Text>
          ) : props.sourceDuration != null ? (
            <Text size="sm">
              The whole track will be split ({formatStemsDuration(props.sourceDuration)}). Picking
              part of it needs a preview.
            </Text>
          ) : (
            <Text size="sm">
              The length of this file is not known yet. The whole track will be split if it runs up
              to {formatStemsDuration(SPLIT_MAX_SECONDS)}; a longer one is stopped once that is
              found. Picking part of it needs a preview.
            </Text>
          )}
        </Paper>
      )}
      <Paper withBorder p="md">
        <Stack gap="sm">
          <Text fw={700}>Output</Text>
          <Text size="sm" fw={600}>
            Model
          </Text>
          {props.packList}
          <Text size="sm" fw={600}>
            Stems
          </Text>
          <Group gap="md">
            {keys.map((k) => (
              <Group gap={4} key={k}>
                <LineIcon d={STEM_ICONS[k] ?? STEM_ICONS.other} size={18} />
                <Text size="sm">{stemLabel(k)}</Text>
              </Group>
            ))}
          </Group>
          <Text size="sm" c="dimmed">
            All {stemCountWord(keys.length)} are produced in one pass. Afterwards, preview them and
            save the ones you want to your library.
          </Text>
          <Select
            label="Bit Depth"
            description="EP devices accept both. 16-bit files are a third smaller."
            allowDeselect={false}
            value={String(props.bitDepth)}
            data={[
              { value: '16', label: '16-bit' },
              { value: '24', label: '24-bit' },
            ]}
            onChange={(v) => props.onBitDepthChange(v === '24' ? 24 : 16)}
          />
          <Text size="sm" c="dimmed">
            A full song usually takes one to a few minutes on this computer. Made for sampling, not
            mastering. Results vary by track.
          </Text>
          <Button
            autoContrast
            size="md"
            disabled={!source || props.startBlocked || tooShort || wholeTooLong}
            onClick={() => {
              player.stop();
              props.onStart();
            }}
          >
            {region ? 'Extract Stems from Selection' : 'Extract Stems'}
          </Button>
        </Stack>
      </Paper>
    </Stack>
  );
}
