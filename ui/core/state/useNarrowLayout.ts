import { useMediaQuery } from '@mantine/hooks';

// True while the window is at most 991 px wide.
export function useNarrowLayout(): boolean {
  return useMediaQuery('(max-width: 991px)') ?? false;
}
