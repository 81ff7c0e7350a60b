import { cleanup, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { renderSeeded } from '../testing/seededEditor';
import { SampleDropZone } from './SampleDropZone';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

describe('the empty sample list', () => {
  it.each([
    ['multisample', 'Load up to 24 samples, then choose which 8 to send; 20s total duration'],
    ['kit', 'Load up to 12 samples, then choose which 8 to send; 20s total duration'],
  ] as const)('in %s mode names what it holds and what the device takes', async (mode, text) => {
    renderSeeded([{ type: 'SET_MODE', payload: mode }], <SampleDropZone onFileUpload={() => {}} />);
    expect((await screen.findByTestId('sample-list-limits')).textContent).toBe(text);
  });
});
