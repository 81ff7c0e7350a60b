// The table of the app's pages as the navigation shows them: each declared route's name, icon
// and hover help, in the navigation's order, and the sections that group them. Keyed by the
// routes of the one declaration (`core/handoffs/toolRouteTable.ts`): a route missing here, or
// one the declaration lacks, does not compile, and the paths come from the declaration.
import { TOOL_ROUTES, type ToolRouteName } from '../../core/handoffs/toolRouteTable';

export interface ToolRouteInfo {
  path: string;
  name: string;
  icon: string;
}

export interface ToolDescription {
  title: string;
  description: string;
}

interface ShellRouteEntry {
  name: string;
  icon: string;
  /** Hover help on the navigation entry; a page without any shows none. */
  help?: ToolDescription;
}

/** Every declared route with what the navigation shows of it; the first is the default page. */
type ShellRouteTable = Readonly<Record<ToolRouteName, ShellRouteEntry>>;

const SHELL_ROUTES = {
  deviceInfo: {
    name: 'Device Info',
    icon: 'device',
    help: {
      title: 'Device Info',
      description:
        'View information about your connected EP device including model, firmware version and storage capacity.',
    },
  },
  sampleEditor: {
    name: 'Sample Editor',
    icon: 'wave',
    help: {
      title: 'Sample Editor',
      description:
        'Create and edit TNGE multisamples for your EP-40 Riddim, with up to 8 zones on the device. Load up to 24 samples while you work, then choose which 8 to send.',
    },
  },
  stemSplitter: {
    name: 'Stem Splitter',
    icon: 'split',
    help: {
      title: 'Stem Splitter',
      description:
        'Split a track into drums, bass, vocals and the rest on this device, with guitar and piano in the 6-stem splitter pack. Audition the results and save them to your sample library. Download a splitter pack once, then everything runs offline.',
    },
  },
  batchProcessor: {
    name: 'Batch Processor',
    icon: 'stack',
    help: {
      title: 'Batch Processor',
      description:
        'Process multiple audio files with consistent settings. Apply resampling, normalisation and effects to entire batches, then export as ZIP or upload directly to your EP device.',
    },
  },
  autoSampler: {
    name: 'Auto-Sampler',
    icon: 'record',
    help: {
      title: 'Auto-Sampler',
      description:
        'Automatically record multiple notes from a MIDI-triggered hardware synth or VST via audio loopback. Records 2-8 samples for EP-40 Riddim multisamples.',
    },
  },
  fileManager: {
    name: 'File Manager',
    icon: 'folder',
    help: {
      title: 'File Manager',
      description: 'Browse, upload and download files on your connected EP device via USB MIDI.',
    },
  },
  samplePacks: {
    name: 'Sample Packs',
    icon: 'package',
    help: {
      title: 'Sample Packs',
      description:
        'Build named bundles of samples, tag and organise them, export as a zip and push a whole pack to your EP device.',
    },
  },
  projectViewer: {
    name: 'Project Viewer',
    icon: 'timeline',
    help: {
      title: 'Project Viewer',
      description:
        'View projects pulled from your device. See pad assignments, patterns and export to MIDI.',
    },
  },
  projectLibrary: {
    name: 'Project Library',
    icon: 'library',
    help: {
      title: 'Project Library',
      description:
        'Store unlimited projects locally. Organise with tags, search and push projects back to your device.',
    },
  },
  projectSets: {
    name: 'Project Sets',
    icon: 'sets',
    help: {
      title: 'Project Sets',
      description:
        'Group up to 9 projects into a gig-ready set, then back up or load the whole set to your device in one action.',
    },
  },
  insights: {
    name: 'Insights',
    icon: 'chart',
    help: {
      title: 'Insights',
      description:
        'Library-wide stats for the projects I have made.  Sample usage, BPM patterns and structural counts, all computed locally.',
    },
  },
  velloranNetwork: { name: 'Velloran Network', icon: 'network' },
  backupRestore: {
    name: 'Backup & Restore',
    icon: 'backup',
    help: {
      title: 'Backup & Restore',
      description: 'Create full backups of your EP device and restore from previous backups.',
    },
  },
  settings: {
    name: 'Settings',
    icon: 'settings',
    help: {
      title: 'Settings',
      description: 'Configure application preferences, check for updates and manage app settings.',
    },
  },
} as const satisfies ShellRouteTable;

const ROUTE_ORDER = Object.keys(SHELL_ROUTES) as ToolRouteName[];

export const TOOL_ROUTE_INFO: readonly ToolRouteInfo[] = ROUTE_ORDER.map((route) => ({
  path: TOOL_ROUTES[route].path,
  name: SHELL_ROUTES[route].name,
  icon: SHELL_ROUTES[route].icon,
}));

export const DEFAULT_ROUTE = TOOL_ROUTE_INFO[0].path;

/** The navigation's sections in display order, each naming its routes in order. */
export const NAV_SECTIONS: readonly { title: string; routes: readonly ToolRouteName[] }[] = [
  { title: 'Device', routes: ['deviceInfo', 'fileManager', 'backupRestore'] },
  { title: 'Create', routes: ['sampleEditor', 'stemSplitter', 'autoSampler', 'batchProcessor'] },
  { title: 'Library', routes: ['samplePacks', 'projectLibrary', 'projectSets', 'projectViewer'] },
  { title: 'App', routes: ['velloranNetwork', 'insights', 'settings'] },
];

/** The hover help of each page, by path. */
export const TOOL_DESCRIPTIONS: Readonly<Record<string, ToolDescription>> = Object.fromEntries(
  ROUTE_ORDER.flatMap((route) => {
    const entry: ShellRouteEntry = SHELL_ROUTES[route];
    return entry.help ? [[TOOL_ROUTES[route].path, entry.help]] : [];
  }),
);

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
    routes: s.routes
      .map((route) => visible.find((r) => r.path === TOOL_ROUTES[route].path))
      .filter((r): r is ToolRouteInfo => !!r),
  }));
  const named = new Set<string>(
    NAV_SECTIONS.flatMap((s) => s.routes.map((r) => TOOL_ROUTES[r].path)),
  );
  sections.push({ title: 'Other', routes: visible.filter((r) => !named.has(r.path)) });
  return sections.filter((s) => s.routes.length > 0);
}
