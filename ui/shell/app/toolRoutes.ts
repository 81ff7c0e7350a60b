// The table of tool pages with their routes, navigation sections and hover help.
export interface ToolRouteInfo {
  path: string;
  name: string;
  icon: string;
}

export const TOOL_ROUTE_INFO: readonly ToolRouteInfo[] = [
  { path: '/device-info', name: 'Device Info', icon: 'device' },
  { path: '/sample-editor', name: 'Sample Editor', icon: 'wave' },
  { path: '/stem-splitter', name: 'Stem Splitter', icon: 'split' },
  { path: '/batch-processor', name: 'Batch Processor', icon: 'stack' },
  { path: '/auto-sampler', name: 'Auto-Sampler', icon: 'record' },
  { path: '/file-manager', name: 'File Manager', icon: 'folder' },
  { path: '/sample-packs', name: 'Sample Packs', icon: 'package' },
  { path: '/project-viewer', name: 'Project Viewer', icon: 'timeline' },
  { path: '/project-library', name: 'Project Library', icon: 'library' },
  { path: '/project-sets', name: 'Project Sets', icon: 'sets' },
  { path: '/insights', name: 'Insights', icon: 'chart' },
  { path: '/velloran-network', name: 'Velloran Network', icon: 'network' },
  { path: '/backup-restore', name: 'Backup & Restore', icon: 'backup' },
  { path: '/settings', name: 'Settings', icon: 'settings' },
];

export const DEFAULT_ROUTE = TOOL_ROUTE_INFO[0].path;

export const NAV_SECTIONS: readonly { title: string; paths: readonly string[] }[] = [
  { title: 'Device', paths: ['/device-info', '/file-manager', '/backup-restore'] },
  {
    title: 'Create',
    paths: ['/sample-editor', '/stem-splitter', '/auto-sampler', '/batch-processor'],
  },
  {
    title: 'Library',
    paths: ['/sample-packs', '/project-library', '/project-sets', '/project-viewer'],
  },
  { title: 'App', paths: ['/velloran-network', '/insights', '/settings'] },
];

export const TOOL_DESCRIPTIONS: Readonly<Record<string, { title: string; description: string }>> = {
  '/device-info': {
    title: 'Device Info',
    description:
      'View information about your connected EP device including model, firmware version and storage capacity.',
  },
  '/sample-editor': {
    title: 'Sample Editor',
    description:
      'Create and edit TNGE multisamples for your EP-40 Riddim, with up to 8 zones on the device. Load up to 24 samples while you work, then choose which 8 to send.',
  },
  '/stem-splitter': {
    title: 'Stem Splitter',
    description:
      'Split a track into drums, bass, vocals and the rest on this device, with guitar and piano in the 6-stem splitter pack. Audition the results and save them to your sample library. Download a splitter pack once, then everything runs offline.',
  },
  '/auto-sampler': {
    title: 'Auto-Sampler',
    description:
      'Automatically record multiple notes from a MIDI-triggered hardware synth or VST via audio loopback. Records 2-8 samples for EP-40 Riddim multisamples.',
  },
  '/file-manager': {
    title: 'File Manager',
    description: 'Browse, upload and download files on your connected EP device via USB MIDI.',
  },
  '/sample-packs': {
    title: 'Sample Packs',
    description:
      'Build named bundles of samples, tag and organise them, export as a zip and push a whole pack to your EP device.',
  },
  '/project-viewer': {
    title: 'Project Viewer',
    description:
      'View projects pulled from your device. See pad assignments, patterns and export to MIDI.',
  },
  '/project-library': {
    title: 'Project Library',
    description:
      'Store unlimited projects locally. Organise with tags, search and push projects back to your device.',
  },
  '/project-sets': {
    title: 'Project Sets',
    description:
      'Group up to 9 projects into a gig-ready set, then back up or load the whole set to your device in one action.',
  },
  '/insights': {
    title: 'Insights',
    description:
      'Library-wide stats for the projects I have made.  Sample usage, BPM patterns and structural counts, all computed locally.',
  },
  '/batch-processor': {
    title: 'Batch Processor',
    description:
      'Process multiple audio files with consistent settings. Apply resampling, normalisation and effects to entire batches, then export as ZIP or upload directly to your EP device.',
  },
  '/backup-restore': {
    title: 'Backup & Restore',
    description: 'Create full backups of your EP device and restore from previous backups.',
  },
  '/settings': {
    title: 'Settings',
    description: 'Configure application preferences, check for updates and manage app settings.',
  },
};

export interface RouteVisibility {
  isHidden(path: string): boolean;
  isDisabled(path: string): boolean;
}

export interface NavSection {
  title: string;
  routes: ToolRouteInfo[];
}

export function buildNavSections(v: RouteVisibility): NavSection[] {
  const visible = TOOL_ROUTE_INFO.filter((r) => !v.isHidden(r.path));
  const sections: NavSection[] = NAV_SECTIONS.map((s) => ({
    title: s.title,
    routes: s.paths
      .map((p) => visible.find((r) => r.path === p))
      .filter((r): r is ToolRouteInfo => !!r),
  }));
  const named = new Set(NAV_SECTIONS.flatMap((s) => s.paths));
  sections.push({ title: 'Other', routes: visible.filter((r) => !named.has(r.path)) });
  return sections.filter((s) => s.routes.length > 0);
}
