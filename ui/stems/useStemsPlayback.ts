// The results view's listening: all stems in sync (paused where it was, started again from
// there), each stem's gain under mute and solo, or one stem alone with its progress. Nothing
// decoded is kept: stopping lets go of the few pieces a playback held.
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../core';
import { audioContextManager } from '../audio';
import type { ResultStems } from './resultStems';
import { gainFor } from './resultsView';
import { playStreamed, type StreamedTrack } from './streamedPlayback';
import type { StemsResult } from './types';

const PLAY_ALL_LEAD_SECONDS = 0.03;

/** Each playing stem's gain as mute and solo now set it. */
function applyGains(gains: Map<string, GainNode>, muted: Set<string>, soloed: Set<string>) {
  for (const [key, node] of gains) node.gain.value = gainFor(key, muted, soloed);
}

interface Playing {
  stop(): void;
}

export function useStemsPlayback(
  result: StemsResult,
  stems: ResultStems,
  /** A stem that could not play says why on its row; null clears it. */
  onStemError: (key: string, text: string | null) => void,
  track: (action: string, stem: string) => void,
) {
  const [muted, setMuted] = useState<Set<string>>(new Set());
  const [soloed, setSoloed] = useState<Set<string>>(new Set());
  const [playing, setPlaying] = useState(false);
  const [loadingPlayAll, setLoadingPlayAll] = useState(false);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [auditioning, setAuditioning] = useState<string | null>(null);
  const [auditionProgress, setAuditionProgress] = useState(0);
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

  // A new result starts afresh; leaving the result stops what plays.
  const [shownResult, setShownResult] = useState(result);
  if (shownResult !== result) {
    setShownResult(result);
    setPreviewError(null);
  }
  useEffect(() => {
    return () => {
      stopAudition();
      releaseAudio();
    };
  }, [result]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => applyGains(gains.current, muted, soloed), [muted, soloed]);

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
          onStemError(key, errorText(error, 'Could not play the stem.'));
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
      onStemError(key, null);
      track('audition', key);
    } catch (error) {
      stems.forget(key);
      onStemError(key, errorText(error, 'Could not play the stem.'));
    } finally {
      starting.current = false;
    }
  };

  return {
    muted,
    setMuted,
    soloed,
    setSoloed,
    playing,
    loadingPlayAll,
    previewError,
    auditioning,
    auditionProgress,
    togglePlayAll,
    toggleAudition,
    stopPlayAll,
    releaseAudio,
  };
}
