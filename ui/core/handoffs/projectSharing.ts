// The sharing service's signed-in session, which project sharing publishes through. Offered by
// the sharing tool (packs and network); taken by the project library's Share.
import { defineHandoff } from './handoff';

/** One publish of an item: the result of the publish on its way, which may be an earlier one. */
export interface PublishRun<T> {
  /** A publish of the item was on its way already: this is that one, and nothing was sent. */
  joined: boolean;
  result: Promise<T>;
}

/** A project as it goes up: the bundle's bytes, its file name and the publish metadata. */
export interface ProjectUpload {
  bytes: Uint8Array;
  filename: string;
  meta: Record<string, unknown>;
}

/** What project sharing needs of the sharing service's session. */
export interface ProjectSharingService {
  isSignedIn(): boolean;
  ensureFreshToken(): Promise<void>;
  /**
   * Publishes the library project `projectId` with what `upload` makes, unless a publish of
   * that project is on its way: then `upload` is not called and the run joins that one.
   */
  publishProject(
    projectId: string,
    upload: () => Promise<ProjectUpload>,
  ): PublishRun<{ id: string; slug: string }>;
  projectWebUrl(slug: string): string;
}

export const projectSharing = defineHandoff<ProjectSharingService>('project sharing');
