// The sharing service's signed-in session, which project sharing publishes through. Offered by
// the sharing tool (packs and network); taken by the project library's Share.
import { defineHandoff } from './handoff';

/** What project sharing needs of the sharing service's session. */
export interface ProjectSharingService {
  isSignedIn(): boolean;
  ensureFreshToken(): Promise<void>;
  publishProject(request: {
    bytes: Uint8Array;
    filename: string;
    meta: Record<string, unknown>;
  }): Promise<{ id: string; slug: string }>;
  projectWebUrl(slug: string): string;
}

export const projectSharing = defineHandoff<ProjectSharingService>('project sharing');
