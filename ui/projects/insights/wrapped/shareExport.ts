// The share dialog's plain parts: frame sizes, file names, the watermark's strength, the QR
// code with its time limit, and turning the drawn frame into a PNG.
import { toBlob } from 'html-to-image';
import QRCode from 'qrcode';
import { sessionLog } from '../../../core';
import { isDesktopHost } from '../../../host';

export const SHARE_ASPECTS = ['9:16', '1:1', '1.91:1'] as const;
export type ShareAspect = (typeof SHARE_ASPECTS)[number];

export const FRAME_WIDTH = 480;
const FRAME_RATIO: Record<ShareAspect, number> = { '9:16': 16 / 9, '1:1': 1, '1.91:1': 1 / 1.91 };

export const frameHeight = (aspect: ShareAspect) => Math.round(FRAME_WIDTH * FRAME_RATIO[aspect]);

export const QR_TIMEOUT_MS = 5000;
export const EXPORT_PIXEL_RATIO = 2;

/** "Sound DNA" at 1.91:1 becomes sound-dna-1-91x1.png. */
export function shareFileName(cardName: string, aspect: ShareAspect): string {
  const slug = cardName.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  return `${slug}-${aspect.replace(':', 'x').replace('.', '-')}.png`;
}

/** The watermark is stronger on a dark card, where a faint one would vanish. */
export const watermarkOpacity = (scheme: 'dark' | 'light') => (scheme === 'dark' ? 0.6 : 0.4);

export type QrGenerator = (text: string) => Promise<string>;

const qrDataUrl: QrGenerator = (text) =>
  QRCode.toDataURL(text, {
    width: 160,
    margin: 1,
    errorCorrectionLevel: 'M',
    color: { dark: '#000000', light: '#ffffff' },
  });

/**
 * The QR code as a data URL, or null when there is no address, generation failed, or it took
 * longer than the limit: the export then goes without it rather than waiting on it.
 */
export function prepareQrCode(
  address: string,
  generate: QrGenerator = qrDataUrl,
  timeoutMs = QR_TIMEOUT_MS,
): Promise<string | null> {
  if (!address) return Promise.resolve(null);
  return new Promise((resolve) => {
    let settled = false;
    const timer = setTimeout(() => {
      if (settled) return;
      settled = true;
      sessionLog(
        'warn',
        `[ShareModal] QR generation exceeded ${timeoutMs}ms, falling back to no-QR export`,
      );
      resolve(null);
    }, timeoutMs);
    generate(address).then(
      (url) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve(url);
      },
      (error: unknown) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        sessionLog('warn', `[ShareModal] QR generation failed: ${String(error)}`);
        resolve(null);
      },
    );
  });
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

const RENDER_TIMEOUT_MS = 20_000;
// Drawn where an image inside the card cannot be fetched, instead of failing the export.
const EMPTY_IMAGE =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

/**
 * Waits two display frames so the export-only parts are laid out, then renders at 2×. The
 * desktop program's page cannot fetch its own files, so there the renderer does not try to
 * embed the web fonts (the image uses the installed ones); a render that never finishes is
 * reported instead of leaving the dialog waiting.
 */
export async function renderFramePng(node: HTMLElement): Promise<Blob> {
  await nextFrame();
  await nextFrame();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error('Drawing the card took too long')),
      RENDER_TIMEOUT_MS,
    );
  });
  try {
    const blob = await Promise.race([
      toBlob(node, {
        pixelRatio: EXPORT_PIXEL_RATIO,
        skipFonts: isDesktopHost(),
        imagePlaceholder: EMPTY_IMAGE,
      }),
      timeout,
    ]);
    if (!blob) throw new Error('The card could not be drawn as an image');
    return blob;
  } finally {
    clearTimeout(timer);
  }
}
