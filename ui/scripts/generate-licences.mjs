/* global console */
// Writes generated/third-party-licenses.json (bundled into the page as a lazy chunk): every npm package of the production
// dependency tree (from package-lock.json and node_modules) and the native libraries
// the program ships (native-licences.json, with licence texts from the Debian copyright
// files where the package is installed). Run before every build.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const texts = [];
const textIndex = new Map();

function addText(text) {
  if (!text) return -1;
  const t = text.trim();
  if (!textIndex.has(t)) {
    textIndex.set(t, texts.length);
    texts.push(t);
  }
  return textIndex.get(t);
}

function licenceFileText(dir) {
  const name = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.|-|$)/i.test(f));
  return name ? readFileSync(join(dir, name), 'utf8') : null;
}

function repositoryUrl(repo) {
  const raw = typeof repo === 'string' ? repo : repo?.url;
  if (!raw) return '';
  return raw
    .replace(/^git\+/, '')
    .replace(/^git:\/\//, 'https://')
    .replace(/\.git$/, '')
    .replace(/^github:/, 'https://github.com/');
}

function licenceName(pkg) {
  if (typeof pkg.license === 'string') return pkg.license;
  if (pkg.license?.type) return pkg.license.type;
  if (Array.isArray(pkg.licenses)) return pkg.licenses.map((l) => l.type ?? l).join(' OR ');
  return 'UNKNOWN';
}

function npmPackages() {
  const lock = JSON.parse(readFileSync(join(ui, 'package-lock.json'), 'utf8'));
  const out = [];
  for (const [path, entry] of Object.entries(lock.packages ?? {})) {
    if (!path || entry.dev || entry.devOptional || entry.link) continue;
    const dir = join(ui, path);
    const manifest = join(dir, 'package.json');
    if (!existsSync(manifest)) continue; // an optional package not installed here
    const pkg = JSON.parse(readFileSync(manifest, 'utf8'));
    out.push({
      kind: 'npm',
      name: pkg.name ?? path.replace(/^.*node_modules\//, ''),
      version: pkg.version ?? entry.version ?? '',
      license: licenceName(pkg),
      repository: repositoryUrl(pkg.repository),
      textRef: addText(licenceFileText(dir)),
    });
  }
  return out;
}

function installedVersion(debPackage) {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Version}', debPackage], { encoding: 'utf8' })
      .replace(/^\d+:/, '')
      .replace(/[-+].*$/, '');
  } catch {
    return null;
  }
}

function nativePackages() {
  const list = JSON.parse(readFileSync(join(ui, 'scripts', 'native-licences.json'), 'utf8'));
  return list.map((n) => {
    const copyright = n.debPackage ? `/usr/share/doc/${n.debPackage}/copyright` : null;
    const text = copyright && existsSync(copyright) ? readFileSync(copyright, 'utf8') : null;
    return {
      kind: 'native',
      name: n.name,
      version: (n.debPackage && installedVersion(n.debPackage)) || n.version,
      license: n.license,
      repository: n.repository ?? '',
      textRef: addText(text),
    };
  });
}

const byName = (a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version);
const npm = npmPackages().sort(byName);
const native = nativePackages().sort(byName);
const packages = [...npm, ...native];
const list = {
  counts: { total: packages.length, npm: npm.length, native: native.length, lineage: 0 },
  packages,
  texts,
};
mkdirSync(join(ui, 'generated'), { recursive: true });
writeFileSync(join(ui, 'generated', 'third-party-licenses.json'), JSON.stringify(list));
console.log(`third-party-licenses.json: ${npm.length} npm and ${native.length} native packages`);
