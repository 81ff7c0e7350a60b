import { MantineProvider } from '@mantine/core';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { markBatchProcessed } from '../../core/help/checklistMarks';
import { resetEventLogForTests } from '../../core/diagnostics/eventLog';
import { GettingStartedChecklist } from './GettingStartedChecklist';
import { settleTour } from './settleTour';
import { TourProvider } from './TourProvider';

beforeAll(() => stubMatchMedia());
beforeEach(async () => {
  localStorage.clear();
  await resetEventLogForTests();
});
afterEach(cleanup);

describe('the getting-started card', () => {
  it('ticks a step while it is open: the tour as it completes, a mark as it is set', async () => {
    render(
      <MantineProvider env="test">
        <MemoryRouter>
          <TourProvider welcomeEligible={false}>
            <GettingStartedChecklist />
          </TourProvider>
        </MemoryRouter>
      </MantineProvider>,
    );
    expect(await screen.findByText('1 of 6 done')).toBeTruthy();
    await settleTour('welcome', 4, 'complete', 3);
    expect(await screen.findByText('2 of 6 done')).toBeTruthy();
    expect(screen.getByText(/Take the tour/).textContent).toContain('(done)');
    markBatchProcessed();
    expect(await screen.findByText('3 of 6 done')).toBeTruthy();
  });
});
