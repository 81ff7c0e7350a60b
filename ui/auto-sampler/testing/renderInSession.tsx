// Renders auto-sampler parts inside the providers the page gives them (theme, help, router and
// the auto-sampler's session), with a stand-in for the sample editor's intake, after
// dispatching the given actions.
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { render } from '@testing-library/react';
import { useEffect, type ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import {
  ContextualHelpProvider,
  ThemeContextProvider,
  sampleEditorIntake,
  type EditorIntakeStep,
  type SampleEditorIntake,
} from '../../core';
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

/** The steps the auto-sampler sent to the editor's intake in this test file. */
export const sentToEditor: EditorIntakeStep[] = [];

// The editor's default note naming (middle C is C4) and no open samples.
const editorStandIn: SampleEditorIntake = {
  midiNoteMapping: 'C4',
  activeFiles: [],
  dispatch: (step) => void sentToEditor.push(step),
  decodeForEditor: () =>
    Promise.reject(new Error('The auto-sampler never decodes for the editor.')),
};

// `withoutTransitions`: Mantine's test mode (no transitions, so dialogs open and close at once).
export function renderInSession(
  actions: AutoSamplerAction[],
  ui: ReactNode,
  options: { withoutTransitions?: boolean } = {},
) {
  sampleEditorIntake.offer(() => editorStandIn);
  return render(
    <MantineProvider env={options.withoutTransitions ? 'test' : 'default'}>
      <ThemeContextProvider storageKey="test-theme">
        <Notifications />
        <ContextualHelpProvider>
          <MemoryRouter>
            <AutoSamplerProvider>
              <Seed actions={actions}>{ui}</Seed>
            </AutoSamplerProvider>
          </MemoryRouter>
        </ContextualHelpProvider>
      </ThemeContextProvider>
    </MantineProvider>,
  );
}
