import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setAnalyticsAdapter } from '../../core/diagnostics/analytics';
import { acceptWelcome } from './acceptWelcome';
import { createAnalyticsClient } from './analyticsClient';
import type { CapturedEvent } from './analyticsTransport';
import type { TelemetrySettings } from './telemetrySettings';
import { LEGAL_DOCUMENTS } from '../legal/legalDocuments';
import { LEGAL_LINKS, WelcomeDialog } from './WelcomeDialog';

afterEach(() => {
  setAnalyticsAdapter(null);
  cleanup();
});

describe('welcome dialog', () => {
  it('continues only with terms and backup ticked, whatever the analytics box says', () => {
    const onAccept = vi.fn();
    render(
      <MantineProvider>
        <WelcomeDialog opened onAccept={onAccept} />
      </MantineProvider>,
    );
    const cont = screen.getByRole('button', { name: 'Continue with Tamblewick' });
    expect((cont as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText(/I have read and agree/));
    expect((cont as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText(/I understand this is unofficial software/));
    expect((cont as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(cont);
    expect(onAccept).toHaveBeenCalledWith(false);
    fireEvent.click(screen.getByLabelText('Share anonymous usage analytics'));
    fireEvent.click(cont);
    expect(onAccept).toHaveBeenLastCalledWith(true);
  });

  it("opens the program's own copy of every document it asks the user to agree to", async () => {
    render(
      <MantineProvider>
        <WelcomeDialog opened onAccept={() => undefined} />
      </MantineProvider>,
    );
    for (const { label, kind } of LEGAL_LINKS) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      const doc = await screen.findByTestId('legal-document');
      expect(doc.textContent).toContain(LEGAL_DOCUMENTS[kind].paragraphs[0]);
      fireEvent.click(within(doc).getByRole('button', { name: 'Close' }));
      await waitFor(() => expect(screen.queryByTestId('legal-document')).toBeNull());
    }
  });

  it.each([
    [false, []],
    [true, ['first_run_completed']],
  ])('accepting with analytics %s records the terms and the choice', async (choice, events) => {
    localStorage.clear();
    const sent: CapturedEvent[] = [];
    let record: TelemetrySettings = { enabled: false, consentAskedAt: null, machineId: '' };
    setAnalyticsAdapter(
      createAnalyticsClient({
        transport: { send: async (e) => void sent.push(e) },
        platformName: async () => 'web',
        load: async () => ({ ...record }),
        save: async (s) => {
          record = { ...s };
        },
      }),
    );
    await acceptWelcome(choice);
    expect(JSON.parse(localStorage.getItem('tamblewick_terms_accepted')!).accepted).toBe(true);
    expect(record.enabled).toBe(choice);
    expect(record.consentAskedAt).not.toBeNull();
    expect(sent.map((e) => e.event)).toEqual(events);
    if (choice) expect(sent[0].properties.analytics_enabled).toBe(true);
  });
});
