import { Anchor, Badge, List, Stack, Text } from '@mantine/core';
import { openLink } from '../analytics/WelcomeDialog';
import type { ChangelogEntry } from './whatsNew';

export const CHANGE_CATEGORIES: Record<string, { label: string; color: string }> = {
  new: { label: 'Added', color: 'teal' },
  improved: { label: 'Improved', color: 'blue' },
  fixed: { label: 'Fixed', color: 'orange' },
  removed: { label: 'Removed', color: 'red' },
  security: { label: 'Security', color: 'grape' },
};

export function ChangelogEntryView({ entry }: { entry: ChangelogEntry }) {
  return (
    <Stack gap="xs">
      {entry.highlight && (
        <Text size="sm" c="dimmed" fs="italic">
          {entry.highlight}
        </Text>
      )}
      {entry.changes.map((group, i) => {
        const cat = CHANGE_CATEGORIES[group.category] ?? { label: group.category, color: 'gray' };
        return (
          <Stack gap={4} key={i}>
            <Badge color={cat.color} variant="light">
              {cat.label}
            </Badge>
            <List size="sm">
              {group.items.map((item, j) => (
                <List.Item key={j}>{item}</List.Item>
              ))}
            </List>
          </Stack>
        );
      })}
      {entry.youtubeUrl && (
        <Anchor
          component="button"
          type="button"
          size="sm"
          onClick={() => openLink(entry.youtubeUrl!)}
        >
          {entry.youtubeLabel || 'Watch tutorial'}
        </Anchor>
      )}
    </Stack>
  );
}
