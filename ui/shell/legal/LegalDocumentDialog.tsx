// Opens a legal document: its web address when the build has one, otherwise the copy
// carried in the program, in a dialog.
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { openExternalUrl } from '../../core/outside/openExternalUrl';
import { LEGAL_DOCUMENTS, legalAddress, type LegalKind } from './legalDocuments';

export function LegalDocumentDialog({
  kind,
  onClose,
}: {
  kind: LegalKind | null;
  onClose: () => void;
}) {
  const doc = kind ? LEGAL_DOCUMENTS[kind] : null;
  return (
    <Modal opened={doc !== null} onClose={onClose} title={doc?.title} size="lg" centered>
      <Stack gap="sm" data-testid="legal-document">
        {doc?.paragraphs.map((p) => (
          <Text size="sm" key={p}>
            {p}
          </Text>
        ))}
        <Group justify="flex-end">
          <Button onClick={onClose}>Close</Button>
        </Group>
      </Stack>
    </Modal>
  );
}

// `open(kind)` shows the document; render `dialog` once in the component that uses it.
export function useLegalDocuments(): { open: (kind: LegalKind) => void; dialog: ReactNode } {
  const [shown, setShown] = useState<LegalKind | null>(null);
  const open = (kind: LegalKind) => {
    const address = legalAddress(kind);
    if (!address) return setShown(kind);
    // An address that cannot be opened still leaves the user the program's own copy.
    openExternalUrl(address).catch((error) => {
      console.error('Failed to open link:', error);
      setShown(kind);
    });
  };
  return { open, dialog: <LegalDocumentDialog kind={shown} onClose={() => setShown(null)} /> };
}
