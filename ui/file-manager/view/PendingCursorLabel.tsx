// A label that follows the pointer while a handed-over sample waits for its slot, so the user
// sees what a click on a row will place. Decorative: the banner says the same to screen readers.
import { Paper, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

export function PendingCursorLabel({ text }: { text: string }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  useEffect(() => {
    const move = (event: MouseEvent) => setAt({ x: event.clientX, y: event.clientY });
    window.addEventListener('mousemove', move);
    return () => window.removeEventListener('mousemove', move);
  }, []);
  if (!at) return null;
  return (
    <Paper
      aria-hidden="true"
      shadow="sm"
      px="xs"
      py={2}
      withBorder
      style={{
        position: 'fixed',
        left: at.x + 15,
        top: at.y + 15,
        pointerEvents: 'none',
        zIndex: 400,
      }}
    >
      <Text size="xs">{text}</Text>
    </Paper>
  );
}
