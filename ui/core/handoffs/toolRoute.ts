// The pages tools offer one another, each a typed hand-off: its path and the query parameters
// its page reads, read from the one declaration (`toolRouteTable.ts`, which the layer lint
// reads too, to refuse another tool's path written by hand). A route's parameter names are
// its declaration's: a name the page does not read does not compile. The owning tool offers
// the page as it registers it; a taker asks for an address, which is null while the tool is
// not part of the build, so the taker shows no control leading there.
import type { ComponentType } from 'react';
import { registerPage, shellIntegrations } from '../registry';
import type { Handoff } from './handoff';
import { TOOL_ROUTES, type ToolRouteName, type ToolRouteParam } from './toolRouteTable';

export interface ToolRoute<P extends string = never> extends Handoff<ComponentType> {
  readonly path: string;
  /** The address of the page with `params` (those left out are not sent), or null while no tool offers it. */
  to(...params: [P] extends [never] ? [] : [params?: Partial<Record<P, string>>]): string | null;
  /** One of the page's parameters as the address carries it, or null. */
  param(search: URLSearchParams, name: P): string | null;
}

function defineRoute<N extends ToolRouteName>(name: N): ToolRoute<ToolRouteParam<N>> {
  const { path, params: known } = TOOL_ROUTES[name];
  const offered = () => shellIntegrations.pages[path] ?? null;
  return {
    name,
    path,
    offer: (page) => {
      if (page) registerPage(path, page);
      else delete shellIntegrations.pages[path];
    },
    offered,
    to: (...args: [params?: Partial<Record<string, string>>] | []) => {
      if (!offered()) return null;
      const [params = {}] = args;
      const query = new URLSearchParams();
      for (const key of known as readonly string[]) {
        const value = params[key];
        if (value !== undefined) query.set(key, value);
      }
      const text = query.toString();
      return text ? `${path}?${text}` : path;
    },
    param: (search, key) => search.get(key),
  };
}

/** The home page: the connected device's information, which the shell offers. */
export const deviceInfoRoute = defineRoute('deviceInfo');
export const sampleEditorRoute = defineRoute('sampleEditor');
export const stemSplitterRoute = defineRoute('stemSplitter');
export const batchProcessorRoute = defineRoute('batchProcessor');
export const autoSamplerRoute = defineRoute('autoSampler');
export const fileManagerRoute = defineRoute('fileManager');
/** `pack`: the id of the pack to open. */
export const samplePacksRoute = defineRoute('samplePacks');
export const velloranNetworkRoute = defineRoute('velloranNetwork');
/** `libraryProjectId`: the library project to open. */
export const projectViewerRoute = defineRoute('projectViewer');
export const projectLibraryRoute = defineRoute('projectLibrary');
/** `set`: the id of the set to show. */
export const projectSetsRoute = defineRoute('projectSets');
export const insightsRoute = defineRoute('insights');
/** `start`: "backup" opens the page on its device backup and starts a full one (or shows the one running). */
export const backupRestoreRoute = defineRoute('backupRestore');
/** `tab`: the settings tab to open ("about", "help", ...). */
export const settingsRoute = defineRoute('settings');

/**
 * The navigation state of a page tidying its own address (dropping a parameter it has acted
 * on): the shell leaves the content scrolled where the page put it.
 */
export const KEEP_SCROLL = { keepScroll: true } as const;
export const keepsScroll = (state: unknown): boolean =>
  (state as { keepScroll?: unknown } | null)?.keepScroll === true;
