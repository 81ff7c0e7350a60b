import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import { AppRoutes } from './app/AppRoutes';
import { ErrorBoundary } from './app/ErrorBoundary';
import { clearSessionLogForTests, getSessionLogEntries } from '../core/diagnostics/sessionLog';
import { Knob } from '../core/widgets/Knob';
import { formatPan, parsePan } from '../core/widgets/formatters';

afterEach(cleanup);

const wrap = (ui: ReactNode) => render(<MantineProvider env="test">{ui}</MantineProvider>);

function PanKnob({ onEnd }: { onEnd: (v: number) => void }) {
  const [value, setValue] = useState(10);
  return (
    <Knob
      label="Pan"
      value={value}
      min={-100}
      max={100}
      bipolar
      format={formatPan}
      parse={parsePan}
      onChange={setValue}
      onChangeEnd={onEnd}
    />
  );
}

describe('Knob', () => {
  it('exposes its value to assistive technology and commits typed pan values', () => {
    const onEnd = vi.fn();
    wrap(<PanKnob onEnd={onEnd} />);
    const slider = screen.getByRole('slider', { name: 'Pan' });
    expect(slider.getAttribute('aria-valuetext')).toBe('R10');
    fireEvent.click(screen.getByRole('button', { name: /^Edit Pan value/ }));
    const editor = screen.getByRole('textbox', { name: 'Pan value' });
    fireEvent.change(editor, { target: { value: 'L' } });
    fireEvent.keyDown(editor, { key: 'Enter' });
    expect(onEnd).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: /^Edit Pan value/ }));
    const again = screen.getByRole('textbox', { name: 'Pan value' });
    fireEvent.change(again, { target: { value: 'R 25' } });
    fireEvent.keyDown(again, { key: 'Enter' });
    expect(onEnd).toHaveBeenLastCalledWith(25);
    expect(slider.getAttribute('aria-valuenow')).toBe('25');
  });

  it('resets to its default with a Ctrl-press and moves with keys', () => {
    const onEnd = vi.fn();
    wrap(<PanKnob onEnd={onEnd} />);
    const slider = screen.getByRole('slider', { name: 'Pan' });
    fireEvent.pointerDown(slider, { button: 0, ctrlKey: true, pointerId: 1 });
    expect(onEnd).toHaveBeenLastCalledWith(0);
    fireEvent.keyDown(slider, { key: 'PageUp' });
    expect(onEnd).toHaveBeenLastCalledWith(20);
    fireEvent.keyDown(slider, { key: 'End' });
    expect(onEnd).toHaveBeenLastCalledWith(100);
  });
});

describe('error boundary', () => {
  function Boom(): ReactNode {
    throw new TypeError('bad page');
  }

  it('logs the render error with its view and shows the fallback until Refresh', () => {
    clearSessionLogForTests();
    window.location.hash = '#/file-manager';
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Page() {
      const [broken, setBroken] = useState(true);
      return (
        <ErrorBoundary prefix="ErrorBoundary caught" onReset={() => setBroken(false)}>
          {broken ? <Boom /> : <p>page is back</p>}
        </ErrorBoundary>
      );
    }
    wrap(<Page />);
    expect(screen.getByText('Fatal Error While Rendering')).toBeTruthy();
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      'ErrorBoundary caught: TypeError: bad page (view=file-manager)',
    );
    act(() => screen.getByRole('button', { name: 'Refresh' }).click());
    expect(screen.getByText('page is back')).toBeTruthy();
    quiet.mockRestore();
  });
});

describe('routes', () => {
  it('answers an unknown address with a not-found page that leads back to the start page', () => {
    wrap(
      <MemoryRouter initialEntries={['/no-such-page']}>
        <AppRoutes redirects={() => false} />
      </MemoryRouter>,
    );
    expect(screen.getByText('Page not found')).toBeTruthy();
    expect(screen.getByText(/There is no page at \/no-such-page/)).toBeTruthy();
    act(() => screen.getByRole('button', { name: 'Go to Device Info' }).click());
    expect(screen.queryByText('Page not found')).toBeNull();
  });
});
