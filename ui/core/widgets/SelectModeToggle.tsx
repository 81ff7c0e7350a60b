// The compact "Select" / "Done" button that turns a list's tick-box mode on and off.
import { Button } from '@mantine/core';
import type { FocusEventHandler, MouseEventHandler } from 'react';

export interface SelectModeToggleProps {
  active: boolean;
  onToggle(): void;
  disabled?: boolean;
  onMouseEnter?: MouseEventHandler;
  onMouseLeave?: MouseEventHandler;
  onFocus?: FocusEventHandler;
  onBlur?: FocusEventHandler;
}

export function SelectModeToggle({
  active,
  onToggle,
  disabled,
  ...handlers
}: SelectModeToggleProps) {
  return (
    <Button
      size="compact-sm"
      variant={active ? 'filled' : 'default'}
      aria-pressed={active}
      disabled={disabled}
      onClick={onToggle}
      {...handlers}
    >
      {active ? 'Done' : 'Select'}
    </Button>
  );
}
