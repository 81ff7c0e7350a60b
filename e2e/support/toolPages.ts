// The tool pages a browser run opens, read from the one declaration of the routes
// (ui/core/handoffs/toolRouteTable.ts): every page a tool offers but those left out of the
// browser build (hidden ones and those only the desktop program has), in declaration order.
// The shell's own pages (home, settings) are not among them.
import { TOOL_ROUTES, type ToolRouteDeclaration } from '../../ui/core/handoffs/toolRouteTable';

export const BROWSER_TOOL_PAGES: readonly string[] = Object.values(
  TOOL_ROUTES as Record<string, ToolRouteDeclaration>,
)
  .filter((route) => route.tool !== 'shell' && !route.hidden && !route.desktopOnly)
  .map((route) => route.path);
