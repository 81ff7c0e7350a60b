// While a modal dialog is open the guide sidebar is covered, so the help of the control
// under the pointer floats in a card at the lower right instead (a screen's default help
// stays in the sidebar: it would only cover the dialog).
import { Card, Text } from '@mantine/core';
import { useEffect, useState } from 'react';
import { useHoveredHelp } from '../../core/widgets/ContextualHelp';

function modalOpen(): boolean {
  return Array.from(document.querySelectorAll('[role="dialog"][aria-modal="true"]')).some(
    (el) => !el.closest('[data-help-exempt]'),
  );
}

export function HelpTip({ uploadPending = false }: { uploadPending?: boolean }) {
  const help = useHoveredHelp();
  const [dialog, setDialog] = useState(modalOpen);
  useEffect(() => {
    const observer = new MutationObserver(() => setDialog(modalOpen()));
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
