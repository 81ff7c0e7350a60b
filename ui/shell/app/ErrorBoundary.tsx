import { Button, Center, Stack, Text, Title } from '@mantine/core';
import { Component, type ErrorInfo as ReactErrorInfo, type ReactNode } from 'react';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { forwardToNativeLog, sessionLog } from '../../core/diagnostics/sessionLog';

export function currentView(): string {
  const hash = typeof window === 'undefined' ? '' : window.location.hash;
  return hash.startsWith('#/') ? hash.slice(2) : hash.startsWith('#') ? hash.slice(1) : 'unknown';
}

export function reportRenderError(
  prefix: string,
  error: Error,
  componentStack?: string | null,
): void {
  const view = currentView() || 'unknown';
  sessionLog('error', `${prefix}: ${error.name}: ${error.message} (view=${view})`);
  forwardToNativeLog('error', error.message);
  if (appAnalytics.canCapture()) {
    void appAnalytics.trackError(error.name, 'render', {
      message: error.message,
      stack: error.stack,
      componentStack: componentStack ?? undefined,
      currentView: view,
    });
  }
}

export function ErrorFallback({ onReset }: { onReset: () => void }) {
  return (
    <Center p="xl" role="alert">
      <Stack align="center" gap="sm">
        <Title order={3}>Fatal Error While Rendering</Title>
        <Text c="dimmed" size="sm">
          Something went wrong while drawing this page. The details are in the session log.
        </Text>
        <Button onClick={onReset}>Refresh</Button>
      </Stack>
    </Center>
  );
}

interface Props {
  prefix: 'ErrorBoundary caught' | 'Root ErrorBoundary caught';
  onReset?: () => void;
  children: ReactNode;
}

export class ErrorBoundary extends Component<Props, { error: Error | null }> {
  override state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  override componentDidCatch(error: Error, info: ReactErrorInfo): void {
    reportRenderError(this.props.prefix, error, info.componentStack);
  }

  private reset = () => {
    this.setState({ error: null });
    this.props.onReset?.();
  };

  override render() {
    if (this.state.error) return <ErrorFallback onReset={this.reset} />;
    return this.props.children;
  }
}

// The root boundary's reset returns the UI to its first route by reloading the page at "/".
export function RootErrorBoundary({ children }: { children: ReactNode }) {
  return (
    <ErrorBoundary prefix="Root ErrorBoundary caught" onReset={() => window.location.assign('/')}>
      {children}
    </ErrorBoundary>
  );
}
