// Previewing a slot's sound on the device or the computer: one at a time, a newer request
// winning over an older one still starting, stopped before the slot's sound is deleted.
import { appAnalytics, errorText } from '../../core';
import { estimateSampleDuration, type CachedFileEntry } from '../../device';
import { createWavFile } from '../transfer/soundFiles';
import { type ComputerPreview, type ControllerHost, type PlaybackLocation } from './controllerHost';

const DEVICE_PLAY_FALLBACK_S = 20;

export interface SlotPreviewDeps {
  host: ControllerHost;
  preview: ComputerPreview;
  /** The sound's checked bytes. */
  soundBytes(row: CachedFileEntry): Promise<Uint8Array>;
  /** Runs a user action with background reading paused around it. */
  userAction<T>(work: () => Promise<T>): Promise<T>;
}

export class SlotPreview {
  private request = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: SlotPreviewDeps) {}

  private clearTimer(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Forgets the preview of a device that went away. */
  reset(): void {
    this.clearTimer();
    this.deps.preview.stop();
  }

  private async stopSlot(slot: number, location: PlaybackLocation): Promise<void> {
    if (location === 'computer') this.deps.preview.stop();
    else {
      const row = this.deps.host.rowOf(slot);
      if (row)
        await this.deps.host
          .ops()
          .stopPlayback(row.nodeId)
          .catch(() => undefined);
    }
  }

  async stop(location: PlaybackLocation): Promise<void> {
    this.request++;
    this.clearTimer();
    const playing = this.deps.host.getState().playingSlot;
    if (playing != null) await this.stopSlot(playing, location);
    this.deps.host.update({ playingSlot: null, bufferingSlot: null });
  }

  /** Ends the playing slot's preview after `ms`, unless a newer request came. */
  private endAfter(ms: number, stale: () => boolean): void {
    this.timer = setTimeout(() => {
      if (!stale()) this.deps.host.update({ playingSlot: null });
    }, ms);
  }

  async play(slot: number, location: PlaybackLocation): Promise<void> {
    const { host, preview } = this.deps;
    const row = host.rowOf(slot);
    if (!row || !host.deviceConnected()) return;
    const request = ++this.request;
    const stale = () => request !== this.request;
    this.clearTimer();
    const playing = host.getState().playingSlot;
    if (playing === slot) {
      await this.stopSlot(slot, location);
      if (!stale()) host.update({ playingSlot: null });
      return;
    }
    if (playing != null) {
      await this.stopSlot(playing, location);
      if (stale()) return;
      host.update({ playingSlot: null });
    }
    await this.deps.userAction(async () => {
      try {
        if (location === 'computer') {
          host.update({ bufferingSlot: slot });
          const bytes = await this.deps.soundBytes(row);
          if (stale()) return;
          const wav = createWavFile(bytes, row.metadata);
          const seconds = await preview.play(wav, () => {
            if (!stale()) host.update({ playingSlot: null });
          });
          if (stale()) return;
          host.update({ playingSlot: slot, bufferingSlot: null });
          void appAnalytics.trackFilePreviewed({ fileType: 'sample' });
          this.endAfter(seconds * 1000 + 500, stale);
        } else {
          await host.ops().playFile(row.nodeId);
          if (stale()) return;
          host.update({ playingSlot: slot });
          const seconds =
            estimateSampleDuration(row.size, row.metadata ?? null) || DEVICE_PLAY_FALLBACK_S;
          this.endAfter(seconds * 1000 + 200, stale);
        }
      } catch (error) {
        if (stale()) return;
        host.update({
          error: errorText(error, 'Playback failed'),
          playingSlot: null,
          bufferingSlot: null,
        });
      }
    });
  }

  /**
   * The device refuses to delete a sound it is playing ("failed to delete"): a preview of a
   * slot about to be deleted is stopped first, wherever it plays. Failures are left to the
   * delete, which then says why.
   */
  async stopBeforeDelete(rows: CachedFileEntry[]): Promise<void> {
    const { host } = this.deps;
    const playing = host.getState().playingSlot;
    const row = rows.find((r) => r.slot === playing);
    if (!row) return;
    this.request++;
    this.clearTimer();
    this.deps.preview.stop();
    await host
      .ops()
      .stopPlayback(row.nodeId)
      .catch(() => undefined);
    host.update({ playingSlot: null, bufferingSlot: null });
  }
}
