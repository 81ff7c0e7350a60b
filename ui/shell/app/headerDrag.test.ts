import { afterEach, describe, expect, it } from 'vitest';
import { createFakeHost, setFallbackHost } from '../../host';
import { startHeaderDrag } from './headerDrag';

function hostWithFrame(decorated: boolean) {
  const host = createFakeHost();
  host.handle('plugin:window|is_decorated', () => decorated);
  host.handle('plugin:window|start_dragging', () => null);
  setFallbackHost(host);
  return host;
}

const dragged = (host: ReturnType<typeof createFakeHost>) =>
  host.calls.some((c) => c.name === 'plugin:window|start_dragging');

afterEach(() => setFallbackHost(null));

describe('dragging the window by its header', () => {
  it.each([
    ['a frameless window, pressed on empty header', false, 0, 'div', true],
    ['a framed window, which its title bar moves', true, 0, 'div', false],
    ['a press on a header button', false, 0, 'button', false],
    ['a right-button press', false, 2, 'div', false],
  ] as const)('%s', async (_, decorated, button, tag, expected) => {
    const host = hostWithFrame(decorated);
    const target = document.createElement(tag);
    expect(await startHeaderDrag({ button, target })).toBe(expected);
    expect(dragged(host)).toBe(expected);
  });

  it('does nothing where there is no window to move', async () => {
    setFallbackHost(createFakeHost());
    expect(await startHeaderDrag({ button: 0, target: null })).toBe(false);
  });
});
