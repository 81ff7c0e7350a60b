// Test support: renders a piece of the file manager's page inside the providers the app puts
// around it (Mantine without transitions or portals, the hover help); `rerender` keeps them.
import { MantineProvider } from '@mantine/core';
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';

const Providers = ({ children }: { children: ReactNode }) => (
  <MantineProvider env="test">
    <ContextualHelpProvider>{children}</ContextualHelpProvider>
  </MantineProvider>
);

export function renderView(ui: ReactNode) {
  return render(ui, { wrapper: Providers });
}
