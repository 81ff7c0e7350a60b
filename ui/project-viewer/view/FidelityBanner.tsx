// The dismissible note that timeline playback only approximates the hardware.
import { Alert } from '@mantine/core';
import { useEffect, useState } from 'react';

export const FIDELITY_BANNER_KEY = 'tw-tm:timeline-fidelity-banner-dismissed';
export const FIDELITY_TEXT =
  'Heads up: timeline preview and stem export are an approximation of how the project will sound on device.  The EP hardware uses its own audio chain (analogue output, onboard DSP and native sample rate), so output here will sound similar but not identical to playback from the unit itself.  This applies to every off-device DAW-export or stem-render tool, not just Tamblewick.';

function readDismissed(): boolean {
  try {
    return localStorage.getItem(FIDELITY_BANNER_KEY) === '1';
  } catch {
    return false;
  }
}

export function FidelityBanner({ onDismissed }: { onDismissed(): void }) {
  const [dismissed, setDismissed] = useState(readDismissed);
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === FIDELITY_BANNER_KEY || event.key === null) setDismissed(readDismissed());
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);
  if (dismissed) return null;
  return (
    <Alert
      color="yellow"
      variant="light"
      withCloseButton
      closeButtonLabel="Dismiss preview fidelity note"
      onClose={() => {
        try {
          localStorage.setItem(FIDELITY_BANNER_KEY, '1');
        } catch {
          // the note simply shows again next time
        }
        setDismissed(true);
        onDismissed();
      }}
    >
      {FIDELITY_TEXT}
    </Alert>
  );
}
