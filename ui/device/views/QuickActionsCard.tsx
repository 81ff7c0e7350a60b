// Links to the tools used most (the app names them), with or without a device.
import { Button, Card, Menu, Text } from '@mantine/core';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import {
  projectSetList,
  projectSetsRoute,
  type ListProjectSets,
  type ProjectSetSummary,
} from '../../core';
import { HelpHover } from '../../core/widgets/ContextualHelp';

/** A button that opens one of the app's tools. */
export interface ToolLink {
  label: string;
  path: string;
}

// "Load a Set": the library's sets, each opening in Project Sets.
function LoadSetMenu({ listSets }: { listSets: ListProjectSets }) {
  const navigate = useNavigate();
  const [sets, setSets] = useState<ProjectSetSummary[] | null>(null);
  useEffect(() => {
    let live = true;
    void listSets()
      .catch(() => [])
      .then((found) => live && setSets(found));
    return () => {
      live = false;
    };
  }, [listSets]);
  return (
    <HelpHover
      title="Load a Set"
      text="A set is a gig-ready group of up to 9 projects. Pick one to open it in Project Sets."
    >
      <Menu>
        <Menu.Target>
          <Button variant="light" mb="sm">
            Load a Set
          </Button>
        </Menu.Target>
        <Menu.Dropdown>
          {sets === null && <Menu.Item disabled>Loading sets…</Menu.Item>}
          {sets !== null && sets.length === 0 && <Menu.Item disabled>No sets yet</Menu.Item>}
          {sets?.map((set) => (
            <Menu.Item
              key={set.id}
              onClick={() => {
                const to = projectSetsRoute.to({ set: set.id });
                if (to) void navigate(to);
              }}
            >
              {set.projectCount === 0 ? `${set.name} (empty)` : set.name}
            </Menu.Item>
          ))}
        </Menu.Dropdown>
      </Menu>
    </HelpHover>
  );
}

export function QuickActionsCard({ links }: { links: readonly ToolLink[] }) {
  const navigate = useNavigate();
  // Without the project library (or its sets page) there is no set to load.
  const listSets = projectSetsRoute.offered() ? projectSetList.offered() : null;

  return (
    <Card withBorder data-tour="device-info.quick-actions">
      <HelpHover
        title="Quick Actions"
        text="Jump straight to the tools you use most. These work with or without a device connected."
      >
        <Text fw={600} mb="sm">
          Quick Actions
        </Text>
      </HelpHover>
      {listSets && <LoadSetMenu listSets={listSets} />}
      {/* Columns sized in em: larger text gives fewer, wider buttons instead of cut labels. */}
      <div
        style={{
          display: 'grid',
          gridTemplateColumns: 'repeat(auto-fit, minmax(8em, 1fr))',
          gap: 'var(--mantine-spacing-md)',
        }}
      >
        {links.map(({ label, path }) => (
          <Button
            key={path}
            variant="default"
            // Grows with large text instead of cutting the label off.
            h="auto"
            mih={88}
            px="xs"
            py="sm"
            styles={{
              inner: { height: 'auto' },
              label: {
                whiteSpace: 'normal',
                textAlign: 'center',
                overflowWrap: 'break-word',
                height: 'auto',
              },
            }}
            onClick={() => void navigate(path)}
          >
            {label}
          </Button>
        ))}
      </div>
    </Card>
  );
}
