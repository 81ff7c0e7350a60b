// Renders auto-sampler parts inside the providers the page gives them (theme, help, router,
// the sample editor's session and the auto-sampler's), after dispatching the given actions.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { render } from '@testing-library/react';
import { useEffect, type ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { ContextualHelpProvider, ThemeContextProvider } from '../../core';
import { MultisampleProvider } from '../../sample-editor';
import { AutoSamplerProvider, useAutoSampler } from '../state/AutoSamplerProvider';
import type { AutoSamplerAction } from '../state/types';

function Seed({ actions, children }: { actions: AutoSamplerAction[]; children: ReactNode }) {
  const { dispatch } = useAutoSampler();
  useEffect(() => {
    actions.forEach(dispatch);
    // Seeds once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return children;
}

// `withoutTransitions`: Mantine's test mode (no transitions, so dialogs open and close at once).
export function renderInSession(
  actions: AutoSamplerAction[],
  ui: ReactNode,
  options: { withoutTransitions?: boolean } = {},
) {
  return render(
    <MantineProvider env={options.withoutTransitions ? 'test' : 'default'}>
      <ThemeContextProvider storageKey="test-theme">
        <Notifications />
        <ContextualHelpProvider>
          <MemoryRouter>
            <MultisampleProvider>
              <AutoSamplerProvider>
                <Seed actions={actions}>{ui}</Seed>
              </AutoSamplerProvider>
            </MultisampleProvider>
          </MemoryRouter>
        </ContextualHelpProvider>
      </ThemeContextProvider>
    </MantineProvider>,
  );
}
