// The share dialog's publishing state over the sharing session the project sharing hand-off
// carries.
import { useMemo, useState } from 'react';
import { appAnalytics, projectSharing, type ProjectSharingService } from '../../core';
import { getProject, getProjectSize } from '../../library';
import { createProjectPublisher, type ProjectPublishState } from './projectPublish';

const sharing = (): ProjectSharingService | undefined => projectSharing.offered() ?? undefined;

function requireSharing(): ProjectSharingService {
  const service = sharing();
  if (!service) throw new Error('Sharing is not available in this build.');
  return service;
}

export function useProjectPublish() {
  const [state, setState] = useState<ProjectPublishState>({ status: 'idle' });
  const publisher = useMemo(
    () =>
      createProjectPublisher({
        isSignedIn: () => sharing()?.isSignedIn() ?? false,
        ensureFreshToken: () => requireSharing().ensureFreshToken(),
        client: requireSharing,
        getProjectSize,
        getProject,
        track: (name, properties) => void appAnalytics.track(name, properties),
        onState: setState,
      }),
    [],
  );
  return { publish: publisher.publish, reset: publisher.reset, state };
}
