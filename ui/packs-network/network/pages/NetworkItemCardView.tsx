// One result card: the whole card opens the item; its preview and web buttons do not.
import { ActionIcon, Badge, Box, Card, Group, Image, Text, UnstyledButton } from '@mantine/core';
import type { MouseEvent } from 'react';
import type { NetworkItemCard } from '../networkTypes';

export interface NetworkItemCardViewProps {
  card: NetworkItemCard;
  coverUrl: string | null;
  playing: boolean;
  onTogglePlay(): void;
  onViewWeb(): void;
  onSelect(): void;
}

const stop = (action: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  action();
};

export function NetworkItemCardView({
  card,
  coverUrl,
  playing,
  onTogglePlay,
  onViewWeb,
  onSelect,
}: NetworkItemCardViewProps) {
  // One button stretched over the whole card opens the item (click, Enter or Space);
  // the preview and web buttons sit above it, so no control lies inside another.
  return (
    <Card withBorder padding="sm" pos="relative" data-testid="network-card">
      <Card.Section pos="relative">
        {coverUrl ? (
          <Image src={coverUrl} h={120} alt={card.cover_alt || card.title} fit="cover" />
        ) : (
          <Box h={120} bg="var(--mantine-color-default-hover)" aria-hidden />
        )}
        {card.has_preview === 1 && (
          <ActionIcon
            pos="absolute"
            top={8}
            left={8}
            style={{ zIndex: 2 }}
            radius="xl"
            variant="filled"
            color="dark"
            aria-label={`${playing ? 'Pause' : 'Play'} preview of ${card.title}`}
            onClick={stop(onTogglePlay)}
          >
            {playing ? '❚❚' : '▶'}
          </ActionIcon>
        )}
      </Card.Section>
      <Text fw={600} mt="xs" lineClamp={1} title={card.title}>
        {card.title}
      </Text>
      <Badge variant="light" size="sm" mt={4}>
        {card.type_name}
      </Badge>
      <Text size="sm" c="dimmed" lineClamp={2} mih="2.6em" mt={4}>
        {card.description}
      </Text>
      <Text size="xs" mt={4} truncate>
        {card.device_name || 'Unknown device'} · {card.attribution_name}
      </Text>
      <Group justify="space-between" mt={4}>
        <Text size="xs" c="dimmed">
          ♥ {card.like_count} · ↓ {card.download_count}
        </Text>
        <ActionIcon
          variant="subtle"
          size="sm"
          pos="relative"
          style={{ zIndex: 2 }}
          aria-label={`View ${card.title} on the web`}
          onClick={stop(onViewWeb)}
        >
          ↗
        </ActionIcon>
      </Group>
      <UnstyledButton
        aria-label={`Open ${card.title}`}
        onClick={onSelect}
        pos="absolute"
        inset={0}
        style={{ zIndex: 1, borderRadius: 'inherit' }}
      />
    </Card>
  );
}
