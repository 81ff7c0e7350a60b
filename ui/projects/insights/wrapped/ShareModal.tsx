// "Share this card": the card drawn into a 9:16, 1:1 or 1.91:1 frame, exported as a PNG with a
// watermark and a QR code of the product's address, to save, copy or share.
import {
  Box,
  Button,
  Group,
  Modal,
  SegmentedControl,
  Stack,
  Text,
  useComputedColorScheme,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { APP_URLS, errorText, logEvent, sessionLog, shareFile } from '../../../core';
import {
  FRAME_WIDTH,
  frameHeight,
  prepareQrCode,
  renderFramePng,
  SHARE_ASPECTS,
  shareFileName,
  watermarkOpacity,
  type ShareAspect,
} from './shareExport';

const LOGO_URL = '/assets/icon-512x512.png';
const SHARE_TITLE = 'Your Year in Beats';

export interface ShareModalProps {
  opened: boolean;
  onClose: () => void;
  cardName: string;
  caption: string;
  children: ReactNode;
}

function ok(message: string) {
  notifications.show({ color: 'green', message, autoClose: 2000 });
}

function failed(message: string) {
  notifications.show({ color: 'red', message, autoClose: 3500 });
}

const isCancel = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

interface Prepared {
  qr: string | null;
  /** The logo as a data URL, so the export needs no fetch; null when it failed to load. */
  logo: string | null;
}

function logoDataUrl(img: HTMLImageElement): string | null {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = 48;
    canvas.height = 48;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(img, 0, 0, 48, 48);
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}

/**
 * Starts the QR code and the logo when the dialog's body mounts, which it does each time the
 * dialog opens; closing unmounts it and forgets them.
 */
function usePreparedExtras(): Prepared | null {
  const [prepared, setPrepared] = useState<Prepared | null>(null);
  useEffect(() => {
    let live = true;
    const logo = new Promise<string | null>((resolve) => {
      const img = new window.Image();
      img.onload = () => resolve(logoDataUrl(img));
      img.onerror = () => {
        sessionLog('warn', '[ShareModal] The logo could not be loaded; exporting without it');
        resolve(null);
      };
      img.src = LOGO_URL;
    });
    void Promise.all([prepareQrCode(APP_URLS.marketing.product), logo]).then(([qr, hasLogo]) => {
      if (live) setPrepared({ qr, logo: hasLogo });
    });
    return () => {
      live = false;
    };
  }, []);
  return prepared;
}

function ExportMarks({ prepared, opacity }: { prepared: Prepared; opacity: number }) {
  return (
    <>
      <Group
        gap={6}
        data-testid="share-watermark"
        style={{ position: 'absolute', left: 12, bottom: 12, opacity }}
      >
        {prepared.logo && <img src={prepared.logo} width={24} height={24} alt="" />}
        <Text size="sm" fw={700}>
          Tamblewick
        </Text>
      </Group>
      {prepared.qr && (
        <img
          data-testid="share-qr"
          src={prepared.qr}
          width={80}
          height={80}
          alt=""
          style={{ position: 'absolute', right: 12, bottom: 12 }}
        />
      )}
    </>
  );
}

export function ShareModal({ opened, onClose, ...body }: ShareModalProps) {
  return (
    <Modal opened={opened} onClose={onClose} title="Share this card" size="auto" centered>
      {opened && <ShareBody {...body} />}
    </Modal>
  );
}

function ShareBody({ cardName, caption, children }: Omit<ShareModalProps, 'opened' | 'onClose'>) {
  const scheme = useComputedColorScheme('dark');
  const [aspect, setAspect] = useState<ShareAspect>('1:1');
  const [exporting, setExporting] = useState(false);
  const [busy, setBusy] = useState(false);
  const frame = useRef<HTMLDivElement>(null);
  const prepared = usePreparedExtras();
  const address = APP_URLS.marketing.product;

  const exportPng = async (): Promise<Blob> => {
    setExporting(true);
    try {
      if (!frame.current) throw new Error('The card is not on screen');
      return await renderFramePng(frame.current);
    } finally {
      setExporting(false);
    }
  };
  const exported = () =>
    void logEvent('share_card_exported', { cardName, aspectRatio: aspect }).catch(() => undefined);

  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };

  const download = () =>
    run(async () => {
      try {
        const blob = await exportPng();
        const result = await shareFile(blob, shareFileName(cardName, aspect), [
          { name: 'PNG Image', extensions: ['png'] },
        ]);
        if (result === 'cancelled') return;
        exported();
        ok('PNG saved');
      } catch (error) {
        failed(errorText(error, 'Download failed'));
      }
    });

  const copyImage = () =>
    run(async () => {
      if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) {
        failed('Clipboard image copy not supported on this platform');
        return;
      }
      try {
        const blob = await exportPng();
        await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
        exported();
        ok('Image copied');
      } catch (error) {
        sessionLog('warn', `[ShareModal] Copy image failed: ${errorText(error, 'unknown')}`);
        failed('Copy failed');
      }
    });

  const canShareFiles =
    typeof navigator.canShare === 'function' &&
    navigator.canShare({ files: [new File([], 'card.png', { type: 'image/png' })] });

  const share = () =>
    run(async () => {
      try {
        const blob = await exportPng();
        const file = new File([blob], shareFileName(cardName, aspect), { type: 'image/png' });
        await navigator.share({ files: [file], text: caption, title: SHARE_TITLE });
        exported();
        ok('Shared');
      } catch (error) {
        if (!isCancel(error)) failed('Share failed');
      }
    });

  const copyCaption = async () => {
    try {
      await navigator.clipboard.writeText(address ? `${caption}\n${address}` : caption);
      ok('Caption copied');
    } catch {
      failed('Copy failed');
    }
  };

  const ready = prepared !== null;
  return (
    <Stack>
      <SegmentedControl
        value={aspect}
        onChange={(value) => setAspect(value as ShareAspect)}
        data={[...SHARE_ASPECTS]}
        aria-label="Image shape"
      />
      <Box
        ref={frame}
        data-testid="share-frame"
        w={FRAME_WIDTH}
        h={frameHeight(aspect)}
        style={{
          position: 'relative',
          overflow: 'hidden',
          borderRadius: 8,
          background: 'var(--mantine-color-body)',
          border: '1px solid var(--mantine-color-default-border)',
        }}
      >
        <Box
          h="100%"
          p="md"
          style={{ display: 'flex', flexDirection: 'column', justifyContent: 'center' }}
        >
          {children}
        </Box>
        {exporting && prepared && (
          <ExportMarks prepared={prepared} opacity={watermarkOpacity(scheme)} />
        )}
      </Box>
      <Text size="sm" maw={FRAME_WIDTH}>
        Caption: {caption}
      </Text>
      {!ready && <Text size="sm">Preparing share image...</Text>}
      <Group>
        <Button disabled={!ready} loading={busy} onClick={() => void download()}>
          Download PNG
        </Button>
        <Button variant="light" disabled={!ready || busy} onClick={() => void copyImage()}>
          Copy Image
        </Button>
        {canShareFiles && (
          <Button variant="light" disabled={!ready || busy} onClick={() => void share()}>
            Share...
          </Button>
        )}
        <Button variant="default" onClick={() => void copyCaption()}>
          Copy Caption
        </Button>
      </Group>
    </Stack>
  );
}
