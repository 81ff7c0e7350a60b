import { afterEach, describe, expect, it } from 'vitest';
import { batchIntake } from './batchIntake';
import { editorFileFromStems } from './editorFileFromStems';
import {
  projectSetsRoute,
  projectViewerRoute,
  sampleEditorRoute,
  samplePacksRoute,
} from './toolRoute';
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

  it('takes only the parameters its declaration names, checked by the compiler', () => {
    samplePacksRoute.offer(Page);
    sampleEditorRoute.offer(Page);
    expect(samplePacksRoute.to({ pack: 'p1' })).toBe('/sample-packs?pack=p1');
    const search = new URLSearchParams('pack=p1');
    expect(samplePacksRoute.param(search, 'pack')).toBe('p1');
    // Each line below fails the type check (`npm run build`) if it compiles: a misspelt name,
    // a parameter of another page, a parameter for a page that reads none.
    // @ts-expect-error 'pakc' is no parameter of the sample packs page
    expect(samplePacksRoute.to({ pakc: 'p1' })).toBe('/sample-packs');
    // @ts-expect-error 'pakc' is no parameter of the sample packs page
    expect(samplePacksRoute.param(search, 'pakc')).toBeNull();
    // @ts-expect-error 'set' belongs to the project sets page
    samplePacksRoute.to({ set: 'a' });
    // @ts-expect-error the sample editor's page reads no parameter
    sampleEditorRoute.to({ pack: 'p1' });
    samplePacksRoute.offer(null);
    sampleEditorRoute.offer(null);
  });
});
