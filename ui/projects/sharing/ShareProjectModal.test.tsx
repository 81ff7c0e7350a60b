// The share dialog's three faces: signed out, the form (with its rules), and shared with the
// link opened in the system browser.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { projectSharing } from '../../core';
import { addProject } from '../../library';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { projectArchive } from '../../library/testing/pushFixtures';
import { ShareProjectModal } from './ShareProjectModal';

const opened: string[] = [];
vi.mock('../../core/outside/openExternalUrl', () => ({
  openExternalUrl: async (url: string) => void opened.push(url),
}));

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});
afterEach(() => cleanup());

function sharing(signedIn: boolean) {
  const sent: Array<Record<string, unknown>> = [];
  projectSharing.offer({
    isSignedIn: () => signedIn,
    ensureFreshToken: async () => undefined,
    publishProject: (_projectId, upload) => ({
      joined: false,
      result: upload().then((request) => {
        sent.push(request.meta);
        return { id: 'p1', slug: 'night drive' };
      }),
    }),
    projectWebUrl: (slug) => `https://share.example/projects/${encodeURIComponent(slug)}`,
  });
  return sent;
}

async function openFor(fields: { sourceDeviceModel?: 'EP-40' } = {}) {
  const record = await addProject({
    name: 'Nd',
    bpm: 120,
    groups: [],
    tags: [],
    tarData: projectArchive([]),
    ...fields,
  });
  render(
    <MantineProvider>
      <ShareProjectModal opened libraryProjectId={record.id} onClose={() => undefined} />
    </MantineProvider>,
  );
}

describe('ShareProjectModal', () => {
  it('asks a signed-out user to sign in first', async () => {
    sharing(false);
    await openFor();
    expect(await screen.findByText('Sign in first')).toBeTruthy();
    expect(screen.queryByText('Share Publicly')).toBeNull();
  });

  it('needs a 3-character title and a device, then shows the shared face and its link', async () => {
    const sent = sharing(true);
    await openFor();
    await screen.findByText('The library row has no device model, so pick one.');
    const share = () => screen.getByText('Share Publicly').closest('button')!;
    expect(share().disabled).toBe(true);
    expect(screen.getByText('A title (3+ characters) and a device are required.')).toBeTruthy();
    cleanup();

    await openFor({ sourceDeviceModel: 'EP-40' });
    const title = (await screen.findByDisplayValue('Nd')) as HTMLInputElement;
    expect(share().disabled).toBe(true);
    fireEvent.change(title, { target: { value: 'Night drive' } });
    expect(share().disabled).toBe(false);
    fireEvent.click(share());
    await screen.findByText('Shared');
    expect(sent).toEqual([{ title: 'Night drive', deviceId: 'ep-40', visibility: 'public' }]);
    fireEvent.click(screen.getByText('View on web'));
    await waitFor(() => expect(opened).toEqual(['https://share.example/projects/night%20drive']));
  });
});
