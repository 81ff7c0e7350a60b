import { describe, expect, it } from 'vitest';
import { deviceHomeLinks } from './deviceHome';

const Page = () => null;

describe('the device page links', () => {
  it.each([
    [{}, undefined, []],
    [{ '/file-manager': Page }, undefined, ['/file-manager']],
    [
      { '/sample-editor': Page, '/backup-restore': Page, '/file-manager': Page },
      'Open Sample Editor',
      ['/file-manager', '/backup-restore'],
    ],
  ])('lead only to tools the build has (%j)', (pages, offline, quick) => {
    const links = deviceHomeLinks(pages);
    expect(links.offlineTool?.label).toBe(offline);
    expect(links.quickLinks.map((l) => l.path)).toEqual(quick);
  });
});
