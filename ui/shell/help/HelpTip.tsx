// While a modal dialog is open the guide sidebar is covered, so the help of the control
// under the pointer floats in a card at the lower right instead (a screen's default help
// stays in the sidebar: it would only cover the dialog).
import { Card, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { useHoveredHelp } from '../../core/widgets/ContextualHelp';

function modalOpen(): boolean {
  return Array.from(document.querySelectorAll('[role="dialog"][aria-modal="true"]')).some(
    (el) => !el.closest('[data-help-exempt]'),
  );
}

export function HelpTip({ uploadPending = false }: { uploadPending?: boolean }) {
  const help = useHoveredHelp();
  const [dialog, setDialog] = useState(modalOpen);
  // every commit of any page changes the document: only a dialog coming or going is set (React
  // keeps even an update equal to the state, and draws it with the app's next render)
  const shown = useRef(dialog);
  useEffect(() => {
    const observer = new MutationObserver(() => {
      const open = modalOpen();
      if (open === shown.current) return;
      shown.current = open;
      setDialog(open);
    });
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['role', 'aria-modal'],
    });
    return () => observer.disconnect();
  }, []);
  if (!dialog || !help || uploadPending) return null;
  return (
    <Card
      withBorder
      shadow="md"
      style={{
        position: 'fixed',
        right: 16,
        bottom: 76,
        width: 300,
        zIndex: 450,
        pointerEvents: 'none',
      }}
    >
      <Text fw={600} size="sm">
        {help.title}
      </Text>
      <Text size="xs" style={{ whiteSpace: 'pre-line' }}>
        {help.description}
      </Text>
    </Card>
  );
}
