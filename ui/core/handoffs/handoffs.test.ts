import { afterEach, describe, expect, it } from 'vitest';
import { batchIntake, editorFileFromStems, projectSharing } from '.';

afterEach(() => {
  batchIntake.offer(null);
  editorFileFromStems.offer(null);
});

describe('hand-offs', () => {
  it('each carries only what its own offering tool set, until it is withdrawn', () => {
    const sent: File[][] = [];
    const intake = (files: File[]) => void sent.push(files);
    batchIntake.offer(intake);
    expect(batchIntake.offered()).toBe(intake);
    expect(editorFileFromStems.offered()).toBeNull();
    expect(projectSharing.offered()).toBeNull();
    batchIntake.offered()?.([new File([], 'a.wav')], []);
    expect(sent.map((files) => files.map((f) => f.name))).toEqual([['a.wav']]);
    batchIntake.offer(null);
    expect(batchIntake.offered()).toBeNull();
  });
});
