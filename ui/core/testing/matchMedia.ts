// Test support: happy-dom has no matchMedia; Mantine's media-query hooks need one. The test
// set-up installs one that matches nothing; a test that needs a query to match installs its own.
export function stubMatchMedia(matches: boolean | ((query: string) => boolean) = false): void {
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    value: (query: string) => ({
      matches: typeof matches === 'function' ? matches(query) : matches,
      media: query,
      addEventListener() {},
      removeEventListener() {},
      addListener() {},
      removeListener() {},
    }),
  });
}
