// Every page of the app, declared once: the folder that offers it (a tool, or the shell for its
// own home and settings pages), the path and the query parameters the page reads, and where the
// page is left out (hidden, a beta, the desktop program only, not on a phone). The typed routes
// (`toolRoute.ts`) take their parameter names from here, so a misspelt one does not compile;
// the shell's navigation table is keyed by these names; the layer lint and the end-to-end tests
// read this file too. It imports nothing, so each of them can load it as it is.
export interface ToolRouteDeclaration {
  /** The folder of ui/ that offers the page: a tool, or `shell` for the app's own pages. */
  readonly tool: string;
  readonly path: `/${string}`;
  readonly params: readonly string[];
  /** Not in the navigation unless the beta switch unlocks it. */
  readonly hidden?: true;
  /** Marked as a beta in the navigation. */
  readonly beta?: true;
  /** Shown to beta testers even when hidden or disabled. */
  readonly betaUnlocks?: true;
  /** Only in the desktop program (it needs a native service). */
  readonly desktopOnly?: true;
  /** Not on a phone. */
  readonly mobileHidden?: true;
}

export const TOOL_ROUTES = {
  deviceInfo: { tool: 'shell', path: '/device-info', params: [] },
  sampleEditor: { tool: 'sample-editor', path: '/sample-editor', params: [] },
  stemSplitter: {
    tool: 'stems',
    path: '/stem-splitter',
    params: [],
    beta: true,
    desktopOnly: true,
  },
  batchProcessor: { tool: 'batch', path: '/batch-processor', params: [] },
  autoSampler: { tool: 'auto-sampler', path: '/auto-sampler', params: [], mobileHidden: true },
  fileManager: { tool: 'file-manager', path: '/file-manager', params: [] },
  samplePacks: { tool: 'packs-network', path: '/sample-packs', params: ['pack'] },
  velloranNetwork: {
    tool: 'packs-network',
    path: '/velloran-network',
    params: [],
    hidden: true,
    beta: true,
    betaUnlocks: true,
  },
  projectViewer: { tool: 'project-viewer', path: '/project-viewer', params: ['libraryProjectId'] },
  projectLibrary: { tool: 'projects', path: '/project-library', params: [] },
  projectSets: { tool: 'projects', path: '/project-sets', params: ['set'] },
  insights: { tool: 'projects', path: '/insights', params: [] },
  backupRestore: { tool: 'backup', path: '/backup-restore', params: ['start'] },
  settings: { tool: 'shell', path: '/settings', params: ['tab'] },
} as const satisfies Record<string, ToolRouteDeclaration>;

export type ToolRouteName = keyof typeof TOOL_ROUTES;

/** The query parameters a route's page reads, as the declaration names them. */
export type ToolRouteParam<N extends ToolRouteName> = (typeof TOOL_ROUTES)[N]['params'][number];

/** The paths of the routes a flag of the declaration marks, in declaration order. */
export function toolRoutePaths(flag: keyof ToolRouteDeclaration): string[] {
  return Object.values(TOOL_ROUTES as Record<string, ToolRouteDeclaration>)
    .filter((route) => route[flag] === true)
    .map((route) => route.path);
}
