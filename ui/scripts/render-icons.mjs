/* global console, process */
// Renders the application icon (shell/assets/icon.svg) to the PNG sizes the page and its
// manifest name, with headless Chromium so the picture matches the SVG exactly. Run by hand
// when the icon changes; the PNGs are committed under public/assets.
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const svg = readFileSync(join(ui, 'shell', 'assets', 'icon.svg'), 'utf8');
const out = join(ui, 'public', 'assets');
mkdirSync(out, { recursive: true });
copyFileSync(join(ui, 'shell', 'assets', 'icon.svg'), join(ui, 'public', 'favicon.svg'));

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
const page = await browser.newPage();
for (const size of [192, 512]) {
  await page.setViewport({ width: size, height: size });
  await page.setContent(
    `<html><body style="margin:0;background:transparent">${svg.replace('<svg', `<svg width="${size}" height="${size}"`)}</body></html>`,
  );
  await page.screenshot({ path: join(out, `icon-${size}x${size}.png`), omitBackground: true });
  console.log(`icon-${size}x${size}.png`);
}
await browser.close();
