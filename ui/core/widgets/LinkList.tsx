import { Anchor, Text } from '@mantine/core';
import { Fragment } from 'react';

export interface LinkEntry {
  name: string;
  url?: string;
}

export function LinkList({
  entries,
  onOpenLink,
  onOpenError,
  size = 'xs',
}: {
  entries: LinkEntry[];
  onOpenLink: (url: string) => unknown;
  onOpenError?: (url: string, error: unknown) => void;
  size?: string;
}) {
  if (entries.length === 0) return null;
  const open = (url: string) => {
    try {
      Promise.resolve(onOpenLink(url)).catch((error) => onOpenError?.(url, error));
    } catch (error) {
      onOpenError?.(url, error);
    }
  };
  return (
    <Text size={size} component="span">
      {entries.map((e, i) => (
        <Fragment key={`${e.name}-${i}`}>
          {i > 0 && ', '}
          {e.url ? (
            <Anchor
              component="button"
              type="button"
              size={size}
              underline="hover"
              aria-label={`${e.name} (opens in your browser)`}
              onClick={() => open(e.url!)}
            >
              {e.name}
            </Anchor>
          ) : (
            e.name
          )}
        </Fragment>
      ))}
    </Text>
  );
}
