// The header is the window's drag region: where the window has no system frame (one
// that is frameless by choice), pressing on an empty part of the header moves it.
import { windowAction, windowFlag } from '../../host';

const CONTROLS = 'button, a, input, select, textarea, label, [role="button"], [role="menuitem"]';

export async function startHeaderDrag(event: {
  button: number;
  target: EventTarget | null;
}): Promise<boolean> {
  if (event.button !== 0) return false;
  if (event.target instanceof Element && event.target.closest(CONTROLS)) return false;
  try {
    // A framed window is moved by its own title bar.
    if (await windowFlag('is_decorated')) return false;
    await windowAction('start_dragging');
    return true;
  } catch {
    // Outside the desktop program there is no window to move.
    return false;
  }
}
