// The splitter page names the stems its catalogue names: a generated catalogue whose only pack
// is a six-stem model under a new id reaches the page with all six stems, in the service's
// output order, through the model status the page reads.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { screenshotDir } from '../support/paths';
import { installTestPack, openSplitterPage, settledInvoke, type TestPack } from '../support/stems';

// A new six-stem pack; the page never runs it, so a stand-in file of the ONNX shape will do.
const sixStemPack: TestPack = {
  id: 'bandsplit-6s',
  label: 'Six-Stem Test Pack',
  description: 'Six stems from a generated catalogue.',
  fileName: 'bandsplit-6s.onnx',
  format: 'onnx',
  stemCount: 6,
};

describe('stems named by the catalogue', () => {
  let app: DesktopSession;
  const home = makeHome();

  beforeAll(async () => {
    const standIn = join(home.root, 'stand-in', sixStemPack.fileName);
    mkdirSync(join(home.root, 'stand-in'));
    writeFileSync(standIn, Buffer.from([0x08, 0x07, 0x12, 0x00, 0x3a, 0x00]));
    const catalogue = installTestPack(home, standIn, sixStemPack);
    app = await launchDesktop({ home, env: { TAMBLEWICK_STEMS_CATALOGUE: catalogue } });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('hands the catalogue stems to the page with the model status', async () => {
    const status = (await settledInvoke(app.page, 'stems_model_status', {})) as {
      ok?: { models: { name: string; state: string; catalogue: { stems: string[] } }[] };
    };
    expect(status.ok?.models).toMatchObject([
      {
        name: 'bandsplit-6s',
        state: 'present',
        catalogue: { stems: ['drums', 'bass', 'other', 'vocals', 'guitar', 'piano'] },
      },
    ]);
  });

  it('shows the six stems on the splitter screen in that order', async () => {
    await app.page.waitForFunction(
      () => document.body.innerText.includes('All six are produced in one pass'),
      { timeout: 30_000 },
    );
    mkdirSync(screenshotDir, { recursive: true });
    await app.page.screenshot({ path: join(screenshotDir, 'stem-catalogue-six-stems.png') });
    const text = await app.page.evaluate(() => document.body.innerText);
    const stemsPart = text.slice(text.indexOf('Stems'), text.indexOf('All six'));
    const order = ['Drums', 'Bass', 'Other', 'Vocals', 'Guitar', 'Piano'].map((s) =>
      stemsPart.indexOf(s),
    );
    expect(order.every((at) => at >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
  });
});
