// The tools the device information page links to, among those this build has registered:
// the sample editor for someone without a device, and the quick links to the tools used most.
import { shellIntegrations } from '../../core/registry';

export interface HomeLink {
  label: string;
  path: string;
}

const OFFLINE_TOOL: HomeLink = { label: 'Open Sample Editor', path: '/sample-editor' };

const QUICK_LINKS: readonly HomeLink[] = [
  { label: 'File Manager', path: '/file-manager' },
  { label: 'Project Library', path: '/project-library' },
  { label: 'Auto-Sampler', path: '/auto-sampler' },
  { label: 'Sample Packs', path: '/sample-packs' },
  { label: 'Backup & Restore', path: '/backup-restore' },
];

export function deviceHomeLinks(pages = shellIntegrations.pages): {
  offlineTool?: HomeLink;
  quickLinks: HomeLink[];
} {
  return {
    ...(pages[OFFLINE_TOOL.path] ? { offlineTool: OFFLINE_TOOL } : {}),
    quickLinks: QUICK_LINKS.filter((link) => pages[link.path]),
  };
}
