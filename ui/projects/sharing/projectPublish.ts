// Publishing a library project to the sharing service. Each attempt is numbered; only the
// newest one (not superseded by a reset) may change the state, so a slow earlier answer can
// never overwrite what the user sees now.
import type { ProjectSharingService } from '../../core';
import type { LibraryProject } from '../../library';
import type { ShareDeviceId } from '../../device';
import { buildProjectShareBundle, MIB, SHARE_LIMIT_BYTES } from './shareBundle';
import { errorText } from '../../core';

export type ProjectPublishState =
  | { status: 'idle' }
  | { status: 'publishing' }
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

export function createProjectPublisher(deps: ProjectPublishDeps) {
  let attempt = 0;
  const reset = () => {
    attempt += 1;
    deps.onState({ status: 'idle' });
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
    try {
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
      const description = fields.description?.trim();
      const { slug } = await deps.client().publishProject({
        bytes: new Uint8Array(await bundle.blob.arrayBuffer()),
        filename: bundle.filename,
        meta: {
          title: fields.title.trim(),
          ...(description ? { description } : {}),
          deviceId: device,
          visibility: 'public',
        },
      });
      report({ status: 'done', slug });
      if (mine === attempt) {
        deps.track('velloran_project_publish_success', {
          slug,
          device,
          sample_count: bundle.sampleCount,
          total_bytes: bundle.totalBytes,
        });
      }
    } catch (error) {
      report({
        status: 'error',
        message: errorText(error, 'Could not share. Please try again.'),
      });
      deps.track('velloran_project_publish_fail');
    }
  };
  return { publish, reset };
}
