// The event each clearing of the device is counted as, with the project it cleared.
import { describe, expect, it } from 'vitest';
import { clearedEvent } from './useDeviceClearing';

describe('a clearing that ran', () => {
  it.each([
    ['samples', undefined, { operation: 'clear_samples' }],
    ['project', '07', { operation: 'clear_project', projectNumber: '07' }],
    ['projects', undefined, { operation: 'clear_all_projects' }],
    ['reset', undefined, { operation: 'factory_reset' }],
  ] as const)('%s is counted as %j', (kind, project, event) => {
    expect(clearedEvent(kind, project)).toEqual(event);
  });
});
