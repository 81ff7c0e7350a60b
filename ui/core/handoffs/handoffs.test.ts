import { afterEach, describe, expect, it } from 'vitest';
import { batchIntake } from './batchIntake';
import { editorFileFromStems } from './editorFileFromStems';
import { projectSetsRoute, projectViewerRoute } from './toolRoute';
import { projectSharing } from './projectSharing';
import { shellIntegrations } from '../registry';

afterEach(() => {
  batchIntake.offer(null);
  editorFileFromStems.offer(null);
  projectSetsRoute.offer(null);
  projectViewerRoute.offer(null);
});

describe('hand-offs', () => {
  it('each carries only what its own offering tool set, until it is withdrawn', () => {
    const sent: File[][] = [];
    const intake = (files: File[]) => void sent.push(files);
    batchIntake.offer(intake);
    expect(batchIntake.offered()).toBe(intake);
    expect(editorFileFromStems.offered()).toBeNull();
    expect(projectSharing.offered()).toBeNull();
    batchIntake.offered()?.([new File([], 'a.wav')], []);
    expect(sent.map((files) => files.map((f) => f.name))).toEqual([['a.wav']]);
    batchIntake.offer(null);
    expect(batchIntake.offered()).toBeNull();
  });
});

describe('routes between tools', () => {
  const Page = () => null;

  it('give no address while the tool is not built, and its page once it registered it', () => {
    expect(projectSetsRoute.to({ set: 'a' })).toBeNull();
    expect(projectSetsRoute.offered()).toBeNull();
    projectSetsRoute.offer(Page);
    expect(shellIntegrations.pages[projectSetsRoute.path]).toBe(Page);
    expect(projectSetsRoute.to()).toBe(projectSetsRoute.path);
    projectSetsRoute.offer(null);
    expect(shellIntegrations.pages[projectSetsRoute.path]).toBeUndefined();
    expect(projectSetsRoute.to()).toBeNull();
  });

  it.each([
    ['plain', 'plain'],
    ['a set & more', 'a set & more'],
    ['?#/=%', '?#/=%'],
  ])('carry the parameter %j as the page reads it back', (id, read) => {
    projectViewerRoute.offer(Page);
    const to = new URL(projectViewerRoute.to({ libraryProjectId: id })!, 'twapp://localhost');
    expect(to.pathname).toBe(projectViewerRoute.path);
    expect(projectViewerRoute.param(to.searchParams, 'libraryProjectId')).toBe(read);
    expect([...to.searchParams.keys()]).toEqual(['libraryProjectId']);
  });
});
