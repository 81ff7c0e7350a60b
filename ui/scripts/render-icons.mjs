/* global console, process, Buffer */
// Renders the program's pictures from the project's own drawings into public/, where the
// build copies them into the asset table: the application icon at every size the page,
// the manifest and the window name, the favicons (PNGs and one ICO holding four sizes),
// the maker's mark and the logos drawn from it, and a picture of every device drawing
// (device/assets/device-<key>.svg, the key a model's picture in the model table). Headless
// Chromium draws each SVG, so a picture matches its drawing exactly. Run by hand when a
// drawing changes (`npm run icons`); the results are committed.
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const publicDir = join(ui, 'public');
const assets = join(publicDir, 'assets');
const drawing = (...parts) => readFileSync(join(ui, ...parts), 'utf8');
const icon = drawing('shell', 'assets', 'icon.svg');
const mark = drawing('shell', 'assets', 'velloran-mark.svg');
mkdirSync(join(assets, 'devices'), { recursive: true });

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
const page = await browser.newPage();

/** The SVG drawn at width × height on a transparent background, as PNG bytes. */
async function render(svg, width, height = width) {
  await page.setViewport({ width, height });
  await page.setContent(
    `<html><body style="margin:0;background:transparent">${svg.replace(
      '<svg',
      `<svg width="${width}" height="${height}" style="display:block"`,
    )}</body></html>`,
  );
  return page.screenshot({ omitBackground: true, type: 'png' });
}

function write(path, bytes) {
  writeFileSync(join(publicDir, path), bytes);
  console.log(`${path} (${bytes.length} bytes)`);
}

/** An ICO file of PNG images (the form every current system reads), smallest first. */
function ico(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // an icon
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, png }, i) => {
    const at = 6 + 16 * i;
    header.writeUInt8(size >= 256 ? 0 : size, at);
    header.writeUInt8(size >= 256 ? 0 : size, at + 1);
    header.writeUInt8(0, at + 2); // no palette
    header.writeUInt8(0, at + 3);
    header.writeUInt16LE(1, at + 4); // planes
    header.writeUInt16LE(32, at + 6); // bits per pixel
    header.writeUInt32LE(png.length, at + 8);
    header.writeUInt32LE(offset, at + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images.map((i) => i.png)]);
}

for (const size of [72, 96, 128, 144, 152, 192, 384, 512])
  write(`assets/icon-${size}x${size}.png`, await render(icon, size));
copyFileSync(join(assets, 'icon-512x512.png'), join(assets, 'icon-512x512-original.png'));

const favicons = {};
for (const size of [16, 24, 32, 48, 64]) favicons[size] = await render(icon, size);
for (const size of [16, 32, 48, 64]) write(`assets/favicon-${size}.png`, favicons[size]);
write('favicon.ico', ico([16, 24, 32, 64].map((size) => ({ size, png: favicons[size] }))));
// These two hold the 32-pixel PNG, whatever their names say.
write('assets/favicon.ico', favicons[32]);
write('assets/favicon.png', favicons[32]);
copyFileSync(join(ui, 'shell', 'assets', 'icon.svg'), join(assets, 'favicon.svg'));
rmSync(join(publicDir, 'favicon.svg'), { force: true });

const markPng = await render(mark, 512);
write('assets/velloran-mark.png', markPng);
write('logo512.png', markPng);
write('logo192.png', await render(mark, 192));

// The drawings are 240 × 160: twice the size of the device page's picture box. The folder
// is the list: a new model's drawing is rendered without a change here.
const deviceDrawings = readdirSync(join(ui, 'device', 'assets')).filter((name) =>
  /^device-.+\.svg$/.test(name),
);
for (const name of deviceDrawings)
  write(
    `assets/devices/${name.replace(/\.svg$/, '.png')}`,
    await render(drawing('device', 'assets', name), 480, 320),
  );

await browser.close();
