// The notices cancelled device jobs leave wherever the user is, kept only while they are true:
// what a cancelled job said it had done stops being so once a later run of it, or a job that
// supersedes it (a factory reset for a sample clearing), wrote to the device or completed.
import type { DeviceJobEnd } from '../connection/DeviceWriteGate';

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export interface JobNotice {
  title: string;
  message: string;
}

/**
 * The notice a job cancelled from anywhere leaves once it has stopped: what it did by then, as
 * the job itself tells it. A job that says nothing leaves none (its own screen reports it).
 */
export function cancelledJobNotice(end: DeviceJobEnd): JobNotice | null {
  if (!end.cancelled || !end.outcome) return null;
  return { title: `${capital(end.name)} was cancelled`, message: end.outcome };
}

/** Whether what earlier cancelled runs of `end.supersedes` said is past after this end. */
const changesTheStory = (end: DeviceJobEnd) => end.completed || end.writes > 0;

export interface NoticeDisplay {
  show(id: string, notice: JobNotice, onClose: () => void): void;
  hide(id: string): void;
}

/** Follows job ends: shows each cancelled job's notice and closes those a later job made untrue. */
export class CancelledJobNotices {
  /** Notices on screen, oldest first, with the job each speaks of. */
  private open: Array<{ id: string; job: string }> = [];

  constructor(private readonly display: NoticeDisplay) {}

  /** Ids of the notices still shown. */
  shown(): string[] {
    return this.open.map((n) => n.id);
  }

  jobEnded = (end: DeviceJobEnd): void => {
    if (changesTheStory(end)) {
      const past = new Set(end.supersedes);
      for (const notice of this.open.filter((n) => past.has(n.job))) this.display.hide(notice.id);
      this.open = this.open.filter((n) => !past.has(n.job));
    }
    const notice = cancelledJobNotice(end);
    if (!notice) return;
    const id = `device-job-cancelled-${end.id}`;
    this.open.push({ id, job: end.name });
    this.display.show(id, notice, () => {
      this.open = this.open.filter((n) => n.id !== id);
    });
  };
}
