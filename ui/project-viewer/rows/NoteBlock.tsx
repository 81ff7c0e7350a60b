// One note (or one live-loop bar) in a pad lane, drawn over the sound's thumbnail.
import type { GroupLetter } from '../../project-codec';
import { AutomationParam, timeFactor } from '../model/automation';
import { ticksToPixels } from '../model/timelineMaths';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import { curveValue, eventPlaybackRate } from '../engine/voiceRules';
import { PreviewPlayheadLine } from './Playheads';
import { audibleSeconds, noteBlockWidth, noteLabel } from './rowLayout';
import type { RowContext } from './rowContext';

export function notePreviewId(event: TimelineNoteEvent): string {
  return `preview-note-${event.soundId}-${event.tick}-${event.padAddress}`;
}

export function noteGeometry(ctx: RowContext, event: TimelineNoteEvent) {
  const buffer = ctx.sounds.getAudioBuffer(event.soundId);
  const nativeRate = ctx.sounds.getNativeSampleRate(event.soundId) ?? 44100;
  const root = ctx.sounds.getRootNote(event.soundId) ?? 60;
  const seconds = audibleSeconds(event, buffer, nativeRate, root);
  return {
    left: ticksToPixels(event.tick, ctx.pixelsPerBeat),
    width: noteBlockWidth(event, seconds, ctx.tempo, ctx.pixelsPerBeat),
    buffer,
    nativeRate,
    root,
  };
}

function thumbnailFor(
  ctx: RowContext,
  event: TimelineNoteEvent,
  buffer: AudioBuffer | null | undefined,
  nativeRate: number,
  root: number,
): string | null {
  if (!buffer) return null;
  const start = event.trimStart ?? 0;
  const frames = event.trimLength ?? Math.max(0, Math.round(buffer.duration * nativeRate) - start);
  if (event.isLoop && event.clipEndTick > event.tick) {
    const clipSeconds = (event.clipEndTick - event.tick) / ((ctx.tempo / 60) * 96);
    const group = event.patternName[0] as GroupLetter;
    const time = curveValue(ctx.curveIndex, group, AutomationParam.Time, event.tick);
    const rate =
      eventPlaybackRate(event, root, ctx.curveIndex, false) *
      (time === undefined ? 1 : timeFactor(time));
    const phase = ctx.freeRunning ? ctx.loopPhaseSeconds : 0;
    return ctx.sounds.renderPlaybackThumbnail(
      event.soundId,
      clipSeconds,
      rate,
      start,
      frames,
      phase,
    );
  }
  if (event.trimLength)
    return ctx.sounds.renderRangeThumbnail(event.soundId, start, event.trimLength);
  return ctx.sounds.getThumbnail(event.soundId);
}

export function NoteBlock({
  ctx,
  group,
  event,
}: {
  ctx: RowContext;
  group: GroupLetter;
  event: TimelineNoteEvent;
}) {
  const { left, width, buffer, nativeRate, root } = noteGeometry(ctx, event);
  const thumbnail = thumbnailFor(ctx, event, buffer, nativeRate, root);
  const name = noteLabel(event.midiNote);
  const scene = event.sceneIndex + 1;
  const selected =
    ctx.selectedNote?.group === group &&
    ctx.selectedNote.padIndex === event.padAddress &&
    ctx.selectedNote.tick === event.tick;
  const ghost = !!event.isGhost;
  const border = event.isLoop
    ? ghost
      ? '1px dashed #fd7e14'
      : '2px solid #fd7e14'
    : ghost
      ? '1px dashed #808080'
      : '1px solid #d0d0d0';
  const activate = () => {
    if (ctx.previewsDisabled || !buffer) return;
    ctx.selectNote({ group, padIndex: event.padAddress, tick: event.tick }, event);
  };
  const previewId = notePreviewId(event);
  return (
    <div
      role="button"
      tabIndex={0}
      data-note={`${group}-${event.padAddress}-${event.tick}`}
      data-selected={selected || undefined}
      aria-label={`${name} ${event.isLoop ? 'Loop' : 'Note'}, Scene ${scene} (${event.patternName}). Press Enter to preview.`}
      title={`${event.isLoop ? 'Loop: ' : ''}${name} - Scene ${scene} (${event.patternName})`}
      onClick={activate}
      onDoubleClick={() => ctx.openInspector(group, event.soundId)}
      onKeyDown={(keyEvent) => {
        if (keyEvent.key === 'Enter' || keyEvent.key === ' ') {
          keyEvent.preventDefault();
          keyEvent.stopPropagation();
          activate();
        }
      }}
      style={{
        position: 'absolute',
        left,
        width,
        top: 6,
        height: 28,
        boxSizing: 'border-box',
        border,
        borderRadius: 3,
        overflow: 'hidden',
        cursor: 'pointer',
        background: thumbnail
          ? `url(${thumbnail}) center / 100% 100% no-repeat`
          : buffer
            ? 'rgba(21, 170, 191, 0.6)'
            : 'rgba(134, 142, 150, 0.5)',
        filter: ghost ? 'brightness(1.6) saturate(0.4)' : undefined,
        outline: selected ? '2px solid var(--tm-accent-focus, #228be6)' : undefined,
        outlineOffset: 1,
      }}
    >
      {event.isLoop && !ghost && (
        <span
          aria-hidden
          style={{
            position: 'absolute',
            right: 2,
            top: 0,
            fontSize: 10,
            color: '#000',
            background: '#ffd8a8',
            borderRadius: 2,
            padding: '0 2px',
          }}
        >
          ⟳
        </span>
      )}
      <PreviewPlayheadLine id={previewId} playhead={ctx.playhead} width={width} />
    </div>
  );
}
