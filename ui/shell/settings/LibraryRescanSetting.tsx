// Settings' library rescan: adopts stored projects, packs and backups whose library entries
// were lost, and says how many came back.
import { Button, Group, Text } from '@mantine/core';
import { useState } from 'react';
import { rescanLibraryStorage, type LibraryRescanResult } from '../../core/startup/libraryRescan';
import { Setting } from './SettingsSection';

export const RESCAN_IDLE_TEXT =
  'Recover projects, packs and backups whose library entries were lost';

export function rescanResultText({ projects, packs, backups }: LibraryRescanResult): string {
  if (projects === 0 && packs === 0 && backups === 0)
    return 'Nothing to recover — every stored item already has a library entry';
  return `Recovered ${projects} project(s), ${packs} pack(s) and ${backups} backup(s)`;
}

export function LibraryRescanSetting() {
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState(RESCAN_IDLE_TEXT);
  const rescan = async () => {
    setBusy(true);
    setLine('Scanning library storage...');
    try {
      setLine(rescanResultText(await rescanLibraryStorage()));
    } catch (error) {
      console.error('[Preferences] Library rescan failed:', error);
      setLine('Rescan failed — see the session log for details');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Setting
      help={[
        'Rescan Library Storage',
        'Checks the on-disk library storage for projects, packs and backups that no longer appear in the app — for example after a recovery reset — and adds them back. Recovered items keep their audio but may need renaming.',
      ]}
    >
      <Text size="sm" fw={500}>
        Library Storage
      </Text>
      <Text size="sm" role="status">
        {line}
      </Text>
      <Group>
        <Button variant="default" loading={busy} onClick={() => void rescan()}>
          Rescan
        </Button>
      </Group>
    </Setting>
  );
}
