// One result card: the whole card opens the item; its preview and web buttons do not.
import { ActionIcon, Badge, Box, Card, Group, Image, Text } from '@mantine/core';
import type { KeyboardEvent, MouseEvent } from 'react';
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
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onSelect();
    }
  };
  return (
    <Card
      withBorder
      padding="sm"
      role="button"
      tabIndex={0}
      aria-label={`Open ${card.title}`}
      onClick={onSelect}
      onKeyDown={onKeyDown}
      style={{ cursor: 'pointer' }}
      data-testid="network-card"
    >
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
      <Group justify="space-between" mt="xs" wrap="nowrap" gap="xs">
        <Text fw={600} truncate>
          {card.title}
        </Text>
        <Badge variant="light" style={{ flexShrink: 0 }}>
          {card.type_name}
        </Badge>
      </Group>
      <Text size="sm" c="dimmed" lineClamp={2} mih="2.6em">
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
          aria-label={`View ${card.title} on the web`}
          onClick={stop(onViewWeb)}
        >
          ↗
        </ActionIcon>
      </Group>
    </Card>
  );
}
