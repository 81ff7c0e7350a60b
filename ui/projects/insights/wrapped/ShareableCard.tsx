// One recap card with its "Share this card" button, which opens the export dialog for it.
import { Button, Stack } from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { ShareModal } from './ShareModal';

export interface ShareableCardProps {
  cardName: string;
  caption: string;
  children: ReactNode;
  /** What the exported image shows, when it differs from the card on screen. */
  exportBody?: ReactNode;
}

export function ShareableCard({ cardName, caption, children, exportBody }: ShareableCardProps) {
  const [sharing, setSharing] = useState(false);
  return (
    <Stack gap="md" align="center">
      {children}
      <Button variant="light" onClick={() => setSharing(true)}>
        Share this card
      </Button>
      <ShareModal
        opened={sharing}
        onClose={() => setSharing(false)}
        cardName={cardName}
        caption={caption}
      >
        {exportBody ?? children}
      </ShareModal>
    </Stack>
  );
}
