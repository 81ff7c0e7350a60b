import {
  Alert,
  Anchor,
  Badge,
  Group,
  Loader,
  Modal,
  ScrollArea,
  SegmentedControl,
  Stack,
  Text,
  TextInput,
  UnstyledButton,
} from '@mantine/core';
import { useEffect, useMemo, useState } from 'react';
import { openLink } from '../analytics/WelcomeDialog';
import {
  filterLicences,
  kindBadge,
  loadLicenceList,
  packageKey,
  type LicenceList,
} from './licences';

export function OpenSourceLicencesDialog({
  opened,
  onClose,
}: {
  opened: boolean;
  onClose: () => void;
}) {
  const [list, setList] = useState<LicenceList | null>(null);
  const [failed, setFailed] = useState(false);
  const [kind, setKind] = useState('all');
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);

  useEffect(() => {
    if (!opened || list) return;
    let live = true;
    loadLicenceList()
      .then((l) => {
        if (!live) return;
        setFailed(false);
        setList(l);
      })
      .catch((error) => {
        console.error('Failed to load third-party licences:', error);
        if (live) setFailed(true);
      });
    return () => {
      live = false;
    };
  }, [opened, list]);

  const shown = useMemo(
    () => (list ? filterLicences(list, kind, search) : []),
    [list, kind, search],
  );
  const close = () => {
    setExpanded(null);
    onClose();
  };

  return (
    <Modal opened={opened} onClose={close} size="xl" title="Open Source Licences">
      <Stack gap="sm">
        <Text size="sm">
          Tamblewick is built with open-source software. The notices below cover every dependency
          shipped with the app, and are provided to satisfy their licence terms.
        </Text>
        {failed && <Alert color="red">Could not load the licence list. Please try again.</Alert>}
        {!list && !failed && <Loader />}
        {list && (
          <>
            <Group>
              <SegmentedControl
                value={kind}
                onChange={setKind}
                data={[
                  { value: 'all', label: `All (${list.counts.total})` },
                  { value: 'npm', label: `App (${list.counts.npm ?? 0})` },
                  { value: 'native', label: `Engine (${list.counts.native ?? 0})` },
                ]}
              />
              <TextInput
                placeholder="Search packages or licence"
                aria-label="Search packages or licence"
                value={search}
                onChange={(e) => setSearch(e.currentTarget.value)}
                style={{ flex: 1 }}
              />
            </Group>
            {shown.length === 0 && <Text c="dimmed">No packages match your search.</Text>}
            <Stack gap={2} data-testid="licence-rows">
              {shown.map((p) => {
                const key = packageKey(p);
                const open = expanded === key;
                const text = p.textRef >= 0 ? list.texts[p.textRef] : null;
                return (
                  <Stack gap={4} key={key}>
                    <UnstyledButton
                      onClick={() => setExpanded(open ? null : key)}
                      aria-expanded={open}
                    >
                      <Group gap="xs" wrap="nowrap">
                        <Text size="sm">{open ? '▾' : '▸'}</Text>
                        <Text size="sm" fw={500}>
                          {p.name}{' '}
                          <Text span size="xs" c="dimmed">
                            {p.version}
                          </Text>
                        </Text>
                        <Badge size="xs" variant="light">
                          {kindBadge(p.kind)}
                        </Badge>
                        <Badge size="xs" variant="outline">
                          {p.license}
                        </Badge>
                      </Group>
                    </UnstyledButton>
                    {open && (
                      <Stack gap={4} pl="lg">
                        {p.repository && (
                          <Anchor
                            component="button"
                            type="button"
                            size="xs"
                            onClick={() => openLink(p.repository)}
                          >
                            {p.repository}
                          </Anchor>
                        )}
                        {text ? (
                          <ScrollArea.Autosize mah={320}>
                            <Text component="pre" style={{ fontSize: 11, whiteSpace: 'pre-wrap' }}>
                              {text}
                            </Text>
                          </ScrollArea.Autosize>
                        ) : (
                          <Text size="xs">
                            Licensed under {p.license}. Full licence text was not bundled with this
                            package; see the project repository above.
                          </Text>
                        )}
                      </Stack>
                    )}
                  </Stack>
                );
              })}
            </Stack>
          </>
        )}
      </Stack>
    </Modal>
  );
}
