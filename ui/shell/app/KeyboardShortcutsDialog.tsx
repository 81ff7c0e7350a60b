import { Accordion, Badge, Group, Kbd, Modal, Stack, Table, Text, TextInput } from '@mantine/core';
import { Fragment, useState } from 'react';
import { detectHostOs } from '../../core/settings/platform';
import { HelpHover } from '../../core/widgets/ContextualHelp';
import {
  SHORTCUT_CATEGORIES,
  filterShortcuts,
  groupShortcuts,
  platformKeys,
} from './keyboardShortcuts';

function Keys({ keys }: { keys: string[] }) {
  return (
    <Group gap={4}>
      {keys.map((k, i) => (
        <Fragment key={`${k}-${i}`}>
          {i > 0 && <Text size="xs">or</Text>}
          <Kbd>{k}</Kbd>
        </Fragment>
      ))}
    </Group>
  );
}

export function KeyboardShortcutsDialog({
  opened,
  onClose,
}: {
  opened: boolean;
  onClose: () => void;
}) {
  const [search, setSearch] = useState('');
  const isMac = detectHostOs() === 'macos';
  const found = filterShortcuts(search);
  const groups = groupShortcuts(found);
  const q = search.trim();
  return (
    <Modal opened={opened} onClose={onClose} title="Keyboard Shortcuts" size="lg">
      <Stack gap="sm">
        <HelpHover
          title="Search Shortcuts"
          text="Type to filter keyboard shortcuts by name or description."
        >
          <TextInput
            placeholder="Search shortcuts..."
            aria-label="Search keyboard shortcuts"
            data-autofocus
            value={search}
            onChange={(e) => setSearch(e.currentTarget.value)}
          />
        </HelpHover>
        {q && (
          <Text size="sm" c="dimmed">
            {found.length} shortcut{found.length === 1 ? '' : 's'} found
          </Text>
        )}
        {groups.length === 0 ? (
          <Text size="sm">No shortcuts found matching "{q}"</Text>
        ) : (
          <Accordion multiple defaultValue={[...SHORTCUT_CATEGORIES]}>
            {groups.map((g) => (
              <Accordion.Item key={g.category} value={g.category}>
                <Accordion.Control>
                  <Group gap="xs">
                    <Text fw={600}>{g.category}</Text>
                    <Badge size="sm" variant="light">
                      {g.shortcuts.length}
                    </Badge>
                  </Group>
                </Accordion.Control>
                <Accordion.Panel>
                  <Table>
                    <Table.Tbody>
                      {g.shortcuts.map((s, i) => (
                        <Table.Tr key={`${s.description}-${i}`}>
                          <Table.Td>{s.description}</Table.Td>
                          <Table.Td>
                            <Keys keys={platformKeys(s.keys, isMac)} />
                          </Table.Td>
                        </Table.Tr>
                      ))}
                    </Table.Tbody>
                  </Table>
                </Accordion.Panel>
              </Accordion.Item>
            ))}
          </Accordion>
        )}
        <Text size="xs" c="dimmed">
          Press <Kbd>?</Kbd> or <Kbd>F1</Kbd> to open this modal at any time
        </Text>
      </Stack>
    </Modal>
  );
}
