// The rules that read the compiler's types refuse a promise nobody handles, a promise where a
// plain value is due and a switch over a closed set that misses a member without a default, and
// let through each way of handling them.
import { ESLint } from 'eslint';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const uiRoot = join(__dirname, '..');
// The probe is not on disk: the compiler takes it as a project of its own.
const PROBE = 'stems/typed-probe.ts';
const eslint = new ESLint({
  cwd: uiRoot,
  overrideConfig: {
    languageOptions: { parserOptions: { projectService: { allowDefaultProject: [PROBE] } } },
  },
});

const TYPED =
  /^@typescript-eslint\/(no-floating-promises|no-misused-promises|switch-exhaustiveness-check)$/;

async function typedErrors(code: string): Promise<string[]> {
  const [result] = await eslint.lintText(`${code}\nexport {};\n`, {
    filePath: join(uiRoot, PROBE),
  });
  expect(result.messages.filter((m) => m.fatal)).toEqual([]);
  return result.messages.filter((m) => TYPED.test(m.ruleId ?? '')).map((m) => m.ruleId!);
}

const SAVE = 'const save = async (): Promise<void> => {};';
const PICK = "type Pick3 = 'a' | 'b' | 'c';";

describe('the type-aware rules', { timeout: 60_000 }, () => {
  it.each([
    ['a call nobody awaits', `${SAVE}\nsave();`, 'no-floating-promises'],
    [
      'a chain without a rejection handler',
      `${SAVE}\nsave().then(() => 1);`,
      'no-floating-promises',
    ],
    ['promises left in a list', `${SAVE}\n[1, 2].map(() => save());`, 'no-floating-promises'],
    [
      'an async handler where nothing waits for it',
      `${SAVE}\nconst on = (handler: () => void) => handler;\non(async () => save());`,
      'no-misused-promises',
    ],
    [
      'a promise as a condition',
      `${SAVE}\nif (save()) console.log('always');`,
      'no-misused-promises',
    ],
    [
      'a switch that misses a member',
      `${PICK}\nexport const n = (p: Pick3) => { switch (p) { case 'a': return 1; case 'b': return 2; } return 0; };`,
      'switch-exhaustiveness-check',
    ],
  ])('refuses %s', async (_what, code, rule) => {
    expect(await typedErrors(code)).toEqual([`@typescript-eslint/${rule}`]);
  });

  it.each([
    ['awaited', `${SAVE}\nexport const run = async () => { await save(); };`],
    ['caught and told', `${SAVE}\nsave().catch((error) => console.warn('save failed', error));`],
    ['given up on purpose', `${SAVE}\nvoid save();`],
    ['handed on', `${SAVE}\nexport const run = () => save();`],
    [
      'a switch over every member, or with a default',
      `${PICK}\nexport const n = (p: Pick3) => { switch (p) { case 'a': case 'b': case 'c': return 1; } };\nexport const m = (p: Pick3) => { switch (p) { case 'a': return 1; default: return 0; } };`,
    ],
  ])('lets through a promise or switch %s', async (_what, code) => {
    expect(await typedErrors(code)).toEqual([]);
  });
});
