import { describe, expect, it } from 'vitest';
import type { PageRestart } from '../../host';
import { pageRestartNotice } from './pageRestarts';

const end = (status: PageRestart['status']): PageRestart => ({
  window: 'main',
  status,
  exitCode: status === 'killed' ? 9 : 0,
  at: 0,
  reloaded: true,
});

describe('the notice of a page loaded again', () => {
  it('says nothing when the page never ended', () => {
    expect(pageRestartNotice([])).toBeNull();
  });

  it.each([
    ['crashed', "Tamblewick's page crashed, and it was loaded again."],
    [
      'killed',
      "Tamblewick's page was ended by the system (often when the computer runs short of memory), and it was loaded again.",
    ],
    ['abnormal', "Tamblewick's page stopped unexpectedly, and it was loaded again."],
  ] as const)('names how it ended: %s', (status, opening) => {
    const notice = pageRestartNotice([end(status)])!;
    expect(notice.title).toBe('The Page Was Loaded Again');
    expect(notice.message.startsWith(opening)).toBe(true);
    expect(notice.message).toContain('work it was running (a split, a transfer to the device)');
  });

  it('counts the ends and names the last', () => {
    expect(pageRestartNotice([end('crashed'), end('killed')])!.message).toMatch(
      /^Tamblewick's page stopped 2 times \(the last time it was ended by the system/,
    );
  });
});
