// Publishing a library project to the sharing service. Each attempt is numbered; only the
// newest one (not superseded by a reset) may change the state, so a slow earlier answer can
// never overwrite what the user sees now. One publish of a project is on its way at a time:
// the sharing session holds it, below every dialog.
import type { ProjectSharingService } from '../../core';
import type { LibraryProject } from '../../library';
import type { ShareDeviceId } from '../../device';
import { buildProjectShareBundle, MIB, SHARE_LIMIT_BYTES } from './shareBundle';
import { errorText } from '../../core';

export type ProjectPublishState =
  | { status: 'idle' }
  // `underWay`: a publish of this project was on its way already; this shows how it ends.
  | { status: 'publishing'; underWay?: boolean }
  | { status: 'done'; slug: string }
  | { status: 'error'; message: string };

export interface PublishFields {
  title: string;
  description?: string;
  deviceId: ShareDeviceId;
}

export interface ProjectPublishDeps {
  isSignedIn(): boolean;
  ensureFreshToken(): Promise<void>;
  client(): Pick<ProjectSharingService, 'publishProject'>;
  getProjectSize(id: string, limit: number): Promise<number | null>;
  getProject(id: string): Promise<LibraryProject | null>;
  track(name: string, properties?: Record<string, unknown>): void;
  onState(state: ProjectPublishState): void;
}

const NOT_LOADED = 'The project could not be loaded from the library.';

/** A publish of the same project was on its way already: shown while this attempt waits. */
export const PROJECT_UNDER_WAY =
  'This project is already being shared, so it was not sent again. How that share ends shows here.';

export function createProjectPublisher(deps: ProjectPublishDeps) {
  let attempt = 0;
  const reset = () => {
    attempt += 1;
    deps.onState({ status: 'idle' });
  };

  // The bundle of a project as it goes up, checked against the sharing limit on the way.
  const upload = async (projectId: string, fields: PublishFields, made: BundleFigures) => {
    await deps.ensureFreshToken();
    const size = await deps.getProjectSize(projectId, SHARE_LIMIT_BYTES);
    if (size === null) throw new Error(NOT_LOADED);
    if (size > SHARE_LIMIT_BYTES) {
      // The size counts only up to the sample that crossed the limit, so it is a lower
      // bound: rounded down, "over" stays true (25.6 MB would otherwise read "over 26 MB").
      throw new Error(
        `This project is over ${Math.floor(size / MIB)} MB with its samples, past the 25 MB sharing limit.`,
      );
    }
    const record = await deps.getProject(projectId);
    if (!record) throw new Error(NOT_LOADED);
    const bundle = buildProjectShareBundle(record, SHARE_LIMIT_BYTES);
    if (bundle.blob.size > SHARE_LIMIT_BYTES) {
      throw new Error('This project is over the 25 MB sharing limit.');
    }
    made.sampleCount = bundle.sampleCount;
    made.totalBytes = bundle.totalBytes;
    const description = fields.description?.trim();
    return {
      bytes: new Uint8Array(await bundle.blob.arrayBuffer()),
      filename: bundle.filename,
      meta: {
        title: fields.title.trim(),
        ...(description ? { description } : {}),
        deviceId: fields.deviceId,
        visibility: 'public',
      },
    };
  };

  const publish = async (projectId: string, fields: PublishFields): Promise<void> => {
    if (!deps.isSignedIn()) {
      deps.onState({ status: 'error', message: 'Please sign in to share.' });
      return;
    }
    const mine = ++attempt;
    const report = (state: ProjectPublishState) => {
      if (mine === attempt) deps.onState(state);
    };
    const device = fields.deviceId;
    report({ status: 'publishing' });
    deps.track('velloran_project_publish_start', { device });
    const made: BundleFigures = { sampleCount: 0, totalBytes: 0 };
    let joined = false;
    try {
      // Taken before anything is prepared: a second press, or the dialog opened again while
      // this project is on its way, joins that publish instead of sending it again.
      const run = deps.client().publishProject(projectId, () => upload(projectId, fields, made));
      joined = run.joined;
      if (joined) report({ status: 'publishing', underWay: true });
      const { slug } = await run.result;
      report({ status: 'done', slug });
      // The share that was sent is counted once, whichever attempt shows it.
      if (!joined) {
        deps.track('velloran_project_publish_success', {
          slug,
          device,
          sample_count: made.sampleCount,
          total_bytes: made.totalBytes,
        });
      }
    } catch (error) {
      report({
        status: 'error',
        message: errorText(error, 'Could not share. Please try again.'),
      });
      if (!joined) deps.track('velloran_project_publish_fail');
    }
  };
  return { publish, reset };
}

interface BundleFigures {
  sampleCount: number;
  totalBytes: number;
}
