// The export menu a right-click on a group row or a pad lane opens at the pointer.
import { Menu } from '@mantine/core';
import { padKeyLabel } from '../model/padLabels';
import type { RowMenuRequest } from './rowContext';

export interface RowExportActions {
  exportMidi(request: RowMenuRequest): void;
  exportWav(request: RowMenuRequest): void;
}

export function RowExportMenu({
  request,
  onClose,
  actions,
}: {
  request: RowMenuRequest | null;
  onClose(): void;
  actions: RowExportActions;
}) {
  if (!request) return null;
  const group = request.kind === 'group';
  const title = group
    ? `Group ${request.group.toUpperCase()}`
    : `Pad ${padKeyLabel((request.padIndex ?? 0) + 1)}`;
  const run = (action: (r: RowMenuRequest) => void) => () => {
    onClose();
    action(request);
  };
  return (
    <Menu opened onChange={(open) => !open && onClose()} position="bottom-start" withinPortal>
      <Menu.Target>
        <div
          aria-hidden
          style={{ position: 'fixed', left: request.x, top: request.y, width: 1, height: 1 }}
        />
      </Menu.Target>
      <Menu.Dropdown>
        <Menu.Label>{title}</Menu.Label>
        <Menu.Item disabled={!request.hasEvents} onClick={run(actions.exportMidi)}>
          {group ? 'Export Group as MIDI' : 'Export as MIDI'}
        </Menu.Item>
        <Menu.Item disabled={!request.hasEvents} onClick={run(actions.exportWav)}>
          {group ? 'Export Group as WAV' : 'Export as WAV'}
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
