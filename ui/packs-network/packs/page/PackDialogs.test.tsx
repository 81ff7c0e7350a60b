// The new-pack and edit dialogs take Enter in their name field as the dialog's own button,
// once per press, and never for an empty name.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../../core/testing/matchMedia';
import { EditPackDialog, NewPackDialog } from './PackDialogs';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

it('creates the pack when Enter is pressed in its name, and not while the name is empty', async () => {
  const onCreate = vi.fn(async () => undefined);
  const onClose = vi.fn();
  render(
    <MantineProvider>
      <NewPackDialog opened busy={false} onClose={onClose} onCreate={onCreate} />
    </MantineProvider>,
  );
  const field = await screen.findByLabelText('Name');
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(onCreate).not.toHaveBeenCalled();
  fireEvent.change(field, { target: { value: 'Friday gig' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  expect(onCreate).toHaveBeenCalledTimes(1);
  expect(onCreate).toHaveBeenCalledWith('Friday gig', '');
});

it('saves nothing on Enter while a save is already under way', async () => {
  const onSave = vi.fn(async () => undefined);
  render(
    <MantineProvider>
      <EditPackDialog
        opened
        busy
        initialName="Drums"
        initialTags={[]}
        onClose={vi.fn()}
        onSave={onSave}
      />
    </MantineProvider>,
  );
  fireEvent.keyDown(await screen.findByLabelText('Pack name'), { key: 'Enter' });
  expect(onSave).not.toHaveBeenCalled();
});
