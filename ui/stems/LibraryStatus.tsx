// What the results say about the library: where the stems were saved, what a partial save
// left behind, or that they only live in this session so far.
import { Alert, Anchor, Text } from '@mantine/core';
import { Link } from 'react-router';
import { samplePacksRoute } from '../core';
import type { StemsResult } from './types';

/** "<x.x>GB" from 1,000,000,000 bytes, else whole megabytes, at least 1. */
export function formatPackSize(bytes: number): string {
  if (bytes >= 1_000_000_000) return `${(bytes / 1_000_000_000).toFixed(1)}GB`;
  return `${Math.max(1, Math.round(bytes / 1_000_000))}MB`;
}

export function LibraryStatus({
  result,
  packBytes,
}: {
  result: StemsResult;
  packBytes: number | null;
}) {
  const packsPage = samplePacksRoute.to();
  // Without the sample packs in this build the pack is named, not linked.
  const packLink =
    result.packId &&
    (packsPage ? (
      <Anchor component={Link} to={packsPage} target="_self" size="sm" underline="always">
        {result.packName}
      </Anchor>
    ) : (
      <>{result.packName}</>
    ));
  if (result.librarySaveError) {
    return (
      <Alert
        color="yellow"
        title={result.packId ? 'Partly Saved to Your Library' : 'Save Did Not Finish'}
      >
        {result.librarySaveError}
        {packLink && <> The saved ones are in {packLink}.</>}
      </Alert>
    );
  }
  if (packLink) {
    return (
      <Text size="sm">
        Saved to your library as {packLink}
        {packBytes !== null ? `  ·  ${formatPackSize(packBytes)}` : ''}. From there you can preview,
        batch process or upload to your device.
      </Text>
    );
  }
  return (
    <Text size="sm">
      These stems are ready to preview and use now. They stay here, also after Tamblewick closes,
      until you save them to your library or discard them; export the ones you want as files.
    </Text>
  );
}
