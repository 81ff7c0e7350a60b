// The recap invitation at the top of Insights, in the season around the turn of the year.
import { Alert, Button, CloseButton, Group, Text } from '@mantine/core';
import { markWrappedDismissed, visibleBannerYear, WRAPPED_DISMISSED_EVENT } from './bannerSeason';

export { WRAPPED_DISMISSED_EVENT };

export function WrappedBanner({ onOpenWrapped, now }: { onOpenWrapped: () => void; now: Date }) {
  const year = visibleBannerYear(now);
  if (year === null) return null;
  const open = () => {
    markWrappedDismissed(year);
    onOpenWrapped();
  };
  const dismiss = () => {
    markWrappedDismissed(year);
    window.dispatchEvent(new Event(WRAPPED_DISMISSED_EVENT));
  };
  return (
    <Alert variant="light" data-testid="wrapped-banner">
      <Group justify="space-between" wrap="nowrap" align="flex-start">
        <Text size="sm">
          Your {year} Year in Beats is here. Look back at the year, see your Producer Personality,
          and share what you made.
        </Text>
        <Group gap="xs" wrap="nowrap">
          <Button size="xs" onClick={open}>
            View Wrapped
          </Button>
          <CloseButton aria-label="Dismiss Wrapped banner" onClick={dismiss} />
        </Group>
      </Group>
    </Alert>
  );
}
