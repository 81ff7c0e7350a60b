// The desktop start-up work: the program's folder under Documents is made, and the window is
// not asked about its state over and over while the page stands.
import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { PlatformStartup } from './PlatformStartup';
import { installFakeDesktop } from '../testing/fakeDesktop';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('makes the program folder under Documents and asks the window nothing while the page stands', async () => {
  const desktop = installFakeDesktop();
  // the page's intervals run on a fake clock; timeouts still let the start-up work run
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  try {
    render(
      <PlatformStartup>
        <p>page</p>
      </PlatformStartup>,
    );
    const folder = '/home/u/Documents/Tamblewick';
    for (let i = 0; i < 100 && !desktop.dirs.has(folder); i++)
      await new Promise((resolve) => setTimeout(resolve, 0));
    expect(desktop.dirs.has(folder)).toBe(true);
    const before = desktop.host.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    // a minute on the page: no call of the host at all (a poll asked twice every 200 ms)
    expect(desktop.host.calls.slice(before).map((c) => c.name)).toEqual([]);
  } finally {
    desktop.uninstall();
  }
});
