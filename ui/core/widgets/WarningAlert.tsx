// A warning notice whose title stays readable on light and dark surfaces (a plain yellow or
// orange title fails contrast on light ones).
import { Alert } from '@mantine/core';
import type { ReactNode } from 'react';

export function WarningAlert({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Alert color="orange" title={title} styles={{ title: { color: 'var(--tm-warning-text)' } }}>
      {children}
    </Alert>
  );
}
