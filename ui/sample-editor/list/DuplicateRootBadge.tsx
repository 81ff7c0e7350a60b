// The badge on a sample that shares its root note with another, in a text dark enough to read
// on the yellow tint in the light scheme (the toolkit's own yellow text is too pale there).
import { Badge, useComputedColorScheme } from '@mantine/core';
import { forwardRef, type HTMLAttributes } from 'react';

const LIGHT_TEXT = '#6E4B00';

/** Takes a ref and the hover handlers so a tooltip can wrap it. */
export const DuplicateRootBadge = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(
  function DuplicateRootBadge(props, ref) {
    const dark = useComputedColorScheme('light') === 'dark';
    return (
      <Badge
        {...props}
        ref={ref}
        color="yellow"
        size="xs"
        variant="light"
        c={dark ? undefined : LIGHT_TEXT}
      >
        Duplicate root note
      </Badge>
    );
  },
);
