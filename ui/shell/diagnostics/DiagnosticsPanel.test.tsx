import { MantineProvider } from '@mantine/core';
import { cleanup, render, screen } from '@testing-library/react';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { DiagnosticsPanel } from './DiagnosticsPanel';

beforeAll(() => stubMatchMedia());
afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
});

const panel = () =>
  render(
    <MantineProvider env="test">
      <ContextualHelpProvider>
        <DiagnosticsPanel
          appVersion="1.2.3"
          systemInfo={{ platform: 'linux', arch: 'x64', osVersion: '6' }}
          cacheStats={{ cachedCount: 0, cachedSize: 0 }}
          verboseEnabled={false}
          onVerboseChange={() => undefined}
        />
      </ContextualHelpProvider>
    </MantineProvider>,
  );

describe('the support card', () => {
  it('without a support address in the build, promises no support and says what to do with the file', () => {
    vi.stubEnv('VITE_SUPPORT_EMAIL', '');
    panel();
    const card = screen.getByTestId('support-card').textContent ?? '';
    expect(card).toContain('Diagnostic Logs');
    expect(card).toContain('to attach wherever you report the problem');
    expect(card).not.toMatch(/support|email/i);
    expect(screen.getByRole('button', { name: 'Export diagnostic logs' })).toBeTruthy();
  });

  it('with a support address, names it as a link and offers to copy it', () => {
    vi.stubEnv('VITE_SUPPORT_EMAIL', 'help@tamblewick.test');
    panel();
    const card = screen.getByTestId('support-card').textContent ?? '';
    expect(card).toContain('Contact Support');
    expect(card).toContain('email it to support');
    expect(screen.getByRole('button', { name: 'help@tamblewick.test' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Copy support email address' })).toBeTruthy();
  });
});
