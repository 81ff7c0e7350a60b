// Test support: the real editor document (provider, undo history, zones) seeded with actions
// before the component under test first draws, so component tests drive what users see and
// read back the document it left behind.
import { MantineProvider } from '@mantine/core';
import { act, render, type RenderResult } from '@testing-library/react';
import { type ReactNode, useEffect } from 'react';
import {
  MultisampleProvider,
  useMultisample,
  type MultisampleContextValue,
} from '../state/MultisampleProvider';
import type { MultisampleAction } from '../state/types';

export interface SeededEditor extends RenderResult {
  /** The editor as of its latest render: document, undo figures, derived zones. */
  editor(): MultisampleContextValue;
  /** Sends an action from outside the component, as another part of the screen would. */
  dispatch(action: MultisampleAction): void;
}

function Probe({
  onEditor,
  show,
  children,
}: {
  onEditor(editor: MultisampleContextValue): void;
  show: boolean;
  children: ReactNode;
}) {
  const editor = useMultisample();
  useEffect(() => {
    onEditor(editor);
  });
  return show ? children : null;
}

/** Renders `ui` inside an editor that has already applied `actions` in order. */
export function renderSeeded(actions: MultisampleAction[], ui: ReactNode): SeededEditor {
  let latest: MultisampleContextValue | null = null;
  const current = () => {
    if (!latest) throw new Error('the editor has not rendered');
    return latest;
  };
  const tree = (show: boolean) => (
    <MantineProvider env="test">
      <MultisampleProvider>
        <Probe
          onEditor={(editor) => {
            latest = editor;
          }}
          show={show}
        >
          {ui}
        </Probe>
      </MultisampleProvider>
    </MantineProvider>
  );
  const view = render(tree(false));
  act(() => actions.forEach((action) => current().dispatch(action)));
  view.rerender(tree(true));
  return {
    ...view,
    editor: current,
    dispatch: (action) => act(() => current().dispatch(action)),
  };
}
