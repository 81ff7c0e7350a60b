// A button that, while it cannot act, is truly disabled and says why in a tooltip: the
// wrapper takes the pointer, since a disabled button receives none.
import { Button, Tooltip, type ButtonProps } from '@mantine/core';
import type { ReactNode } from 'react';

export function ExplainedButton({
  reason,
  onClick,
  children,
  tour,
  ...props
}: ButtonProps & {
  reason: string | null;
  onClick(): void;
  children: ReactNode;
  tour?: string;
}) {
  return (
    <Tooltip label={reason ?? ''} disabled={!reason}>
      <span style={{ display: 'inline-block' }} data-tour={tour}>
        <Button
          {...props}
          disabled={!!reason}
          style={reason ? { pointerEvents: 'none' } : undefined}
          onClick={onClick}
        >
          {children}
        </Button>
      </span>
    </Tooltip>
  );
}
