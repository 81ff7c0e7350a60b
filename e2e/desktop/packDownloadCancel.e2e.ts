// A splitter pack download the user cancels on the real splitter screen: the host answers the
// page's download call as a cancellation (kind "cancelled", not a failure), the page shows the
// service's cancellation text under "Pack Download", nothing of the pack stays in the models
// folder, and the screen offers the download again. The pack comes from a loopback server that
// sends its first part and then waits, so the download is under way when the user cancels.
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server, type Socket } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RECORD_CALLS, recordedCalls } from '../support/bridgeCalls';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { clickEnabledButton, openSplitterPage, writeTestCatalogue } from '../support/stems';

const PACK_BYTES = 4 * 1024 * 1024;
const SENT_FIRST = 256 * 1024;
const CANCELLED = 'Download cancelled. Partial download removed.';

describe('a pack download the user cancels', () => {
  let app: DesktopSession;
  const home = makeHome();
  const pack = randomBytes(PACK_BYTES);
  let sent = 0;
  const sockets: Socket[] = [];
  const server: Server = createServer((socket) => {
    sockets.push(socket);
    let head = '';
    socket.on('data', (data) => {
      head += data.toString('latin1');
      if (!head.includes('\r\n\r\n') || sent) return;
      socket.write(
        `HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ${PACK_BYTES}\r\n\r\n`,
      );
      socket.write(pack.subarray(0, SENT_FIRST), () => (sent = SENT_FIRST));
    });
  });
  const models = join(home.data, 'studio.velloran.tamblewick', 'models');

  beforeAll(async () => {
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as { port: number };
    const served = join(home.root, 'served', 'pack.bin');
    mkdirSync(join(home.root, 'served'));
    writeFileSync(served, pack);
    const catalogue = writeTestCatalogue(home, served, {
      id: 'htdemucs-4s',
      label: '4-Stem Splitter Pack',
      description: 'Drums, bass, vocals and everything else.',
      fileName: 'ggml-model-htdemucs-4s-f16.bin',
      format: 'ggml',
      originUrl: `http://127.0.0.1:${port}/pack.bin`,
    });
    app = await launchDesktop({ home, env: { TAMBLEWICK_STEMS_CATALOGUE: catalogue } });
    await app.page.evaluateOnNewDocument(RECORD_CALLS);
    await app.page.reload({ waitUntil: 'domcontentloaded' });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => server.close(resolve));
    rmSync(home.root, { recursive: true, force: true });
  });

  it('answers the page with a cancellation and shows the service text for it', async () => {
    const licence = "I have read and accept this splitter pack's licence.";
    await app.page.waitForFunction(
      (text) => [...document.querySelectorAll('label')].some((l) => l.textContent === text),
      { timeout: 60_000 },
      licence,
    );
    await app.page.evaluate((text) => {
      const label = [...document.querySelectorAll('label')].find((l) => l.textContent === text);
      (label?.control as HTMLInputElement | undefined)?.click();
    }, licence);
    await clickEnabledButton(app.page, 'Download 4-Stem Splitter Pack');
    // Under way: the server has sent the first part, and the page offers to cancel.
    await until('the first part of the pack to be sent', () => sent === SENT_FIRST, 60_000);
    await watchFor(app.page, [CANCELLED]);
    await clickEnabledButton(app.page, 'Cancel Download');
    await waitShown(app.page, CANCELLED);
    mkdirSync(screenshotDir, { recursive: true });
    await app.page.screenshot({ path: join(screenshotDir, 'pack-download-cancelled.png') });

    // The page's own download call, as the page received its answer.
    const download = await until('the download call to be answered', async () =>
      (await recordedCalls(app.page)).find(
        (c) => c.name === 'stems_download_model' && c.outcome !== 'pending',
      ),
    );
    expect(download).toMatchObject({ outcome: 'error', kind: 'cancelled', error: CANCELLED });
    // Shown under the download's own title.
    const notice = await app.page.evaluate(
      (text) =>
        [...document.querySelectorAll('.mantine-Notification-root')]
          .map((n) => (n as HTMLElement).innerText)
          .find((t) => t.includes(text)) ?? '',
      CANCELLED,
    );
    expect(notice).toContain('Pack Download');

    // Nothing of the pack stays, and the screen offers the download again.
    const left = existsSync(models)
      ? readdirSync(models).filter((f) => !f.endsWith('.acceptance.json'))
      : [];
    expect(left).toEqual([]);
    await app.page.waitForFunction(
      () => {
        const names = [...document.querySelectorAll('button')].map((b) => b.textContent?.trim());
        return (
          names.includes('Download 4-Stem Splitter Pack') && !names.includes('Cancel Download')
        );
      },
      { timeout: 30_000 },
    );
  });
});
