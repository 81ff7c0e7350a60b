// The tool pages a browser run opens, read from the one declaration of the routes
// (ui/core/handoffs/toolRouteTable.ts): every page but those left out of the browser build
// (hidden ones and those only the desktop program has), in declaration order.
import { TOOL_ROUTES, type ToolRouteDeclaration } from '../../ui/core/handoffs/toolRouteTable';

export const BROWSER_TOOL_PAGES: readonly string[] = Object.values(
  TOOL_ROUTES as Record<string, ToolRouteDeclaration>,
)
  .filter((route) => !route.hidden && !route.desktopOnly)
  .map((route) => route.path);
