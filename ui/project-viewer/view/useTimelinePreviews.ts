// One sound previewed at a time from the timeline, with its playhead; none while the
// project plays.
import { useCallback, useEffect, useState } from 'react';
import { audioContextManager, usePlayback } from '../../audio';
import { previewSendLevel } from '../engine/previewBus';
import type { ProjectPlaybackConfig } from '../engine/types';
import type { GroupFxSendLevels } from '../model/groupMixer';
import type { PreviewRequest } from '../rows/rowContext';
import { usePreviewPlayhead, type PreviewPlayhead } from '../rows/usePreviewPlayhead';
import { planSoundPreview, TimelinePreviews } from './soundPreview';

/** Preview playheads follow the audio clock, falling back to the page clock before it exists. */
const audioClockNow = () =>
  audioContextManager.audioContext?.currentTime ?? performance.now() / 1000;

export interface TimelinePreviewPlayer {
  previews: TimelinePreviews;
  playhead: PreviewPlayhead;
  sounding: boolean;
  setSounding(on: boolean): void;
  /** Ends the preview, its playhead and its send. */
  stop(): void;
}

/** The player the timeline's previews go through; made once per view. */
export function useTimelinePreviewPlayer(): TimelinePreviewPlayer {
  const player = usePlayback();
  const playhead = usePreviewPlayhead(audioClockNow);
  const [sounding, setSounding] = useState(false);
  const [previews] = useState(
    () => new TimelinePreviews(player, () => audioContextManager.getAudioContext()),
  );
  const stop = useCallback(() => {
    previews.stop();
    playhead.stopPlayhead();
    setSounding(false);
  }, [previews, playhead]);
  useEffect(() => () => previews.stop(), [previews]);
  return { previews, playhead, sounding, setSounding, stop };
}

export interface PreviewSettings {
  sounds: Parameters<typeof planSoundPreview>[1];
  /** The project's effect is on: a group's send reaches it. */
  effectOn: boolean;
  sendLevels: GroupFxSendLevels;
  fxSettings: ProjectPlaybackConfig['fxSettings'];
  modelName: string;
}

/** Starts a preview, ending the one before; does nothing while `disabled`. */
export function usePreview(
  { previews, playhead, setSounding, stop }: TimelinePreviewPlayer,
  disabled: boolean,
  { sounds, effectOn, sendLevels, fxSettings, modelName }: PreviewSettings,
): (request: PreviewRequest) => void {
  return useCallback(
    (request: PreviewRequest) => {
      if (disabled) return;
      stop();
      const plan = planSoundPreview(request, sounds);
      setSounding(true);
      playhead.startPlayhead(request.previewId, plan.duration, plan.rate);
      void previews.start({
        request,
        plan,
        sendLevel: effectOn ? previewSendLevel(sendLevels) : 0,
        fxSettings,
        deviceName: modelName,
        onEnd: stop,
      });
    },
    [
      disabled,
      stop,
      sounds,
      playhead,
      previews,
      setSounding,
      effectOn,
      sendLevels,
      fxSettings,
      modelName,
    ],
  );
}
