// A warning notice whose title stays readable on light and dark surfaces (a plain yellow or
// orange title fails contrast on light ones); closable when given `onClose`.
import { Alert } from '@mantine/core';
import type { ReactNode } from 'react';

export function WarningAlert({
  title,
  children,
  onClose,
  closeButtonLabel = 'Close notice',
  testId,
}: {
  title: string;
  children: ReactNode;
  onClose?: () => void;
  closeButtonLabel?: string;
  testId?: string;
}) {
  return (
    <Alert
      color="orange"
      title={title}
      styles={{ title: { color: 'var(--tm-warning-text)' } }}
      withCloseButton={!!onClose}
      closeButtonLabel={closeButtonLabel}
      onClose={onClose}
      data-testid={testId}
    >
      {children}
    </Alert>
  );
}
