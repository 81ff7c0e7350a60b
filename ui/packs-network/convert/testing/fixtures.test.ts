import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixture, fixturePath, soxi } from './fixtures';

// The generated files must be valid for tools that know nothing of our readers, or the
// reader tests would prove only that both sides share a mistake.
describe('generated fixtures', () => {
  const names = readdirSync(dirname(fixturePath('plain.wav')));

  it('are all accepted by soxi, but for the ulaw AIFF-C it does not decode', () => {
    const audio = names.filter((name) => /\.(wav|aif)$/.test(name));
    expect(audio.length).toBeGreaterThan(15);
    for (const name of audio) {
      const report = soxi(fixture(name), name.endsWith('.aif') ? '.aif' : '.wav');
      if (name === 'op1_sampler_ulaw.aif') expect(report, name).toMatch(/ulaw/);
      else
        expect(
          typeof report === 'object' && report.frames > 0,
          `${name}: ${JSON.stringify(report)}`,
        ).toBe(true);
    }
  });

  it("are all whole archives for Python's zipfile", () => {
    const archives = names.filter((name) => name.endsWith('.zip'));
    expect(archives.length).toBeGreaterThan(6);
    for (const name of archives) {
      const output = execFileSync('python3', ['-m', 'zipfile', '-t', fixturePath(name)], {
        encoding: 'utf8',
      });
      expect(output, name).toMatch(/Done testing/);
    }
  });
});
