import { Center, Loader } from '@mantine/core';
import { Suspense } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { ErrorBoundary } from './ErrorBoundary';
import { shellIntegrations } from '../../core/registry';
import { NotBuiltPage } from './NotBuiltPage';
import { NotFoundPage } from './NotFoundPage';
import { DEFAULT_ROUTE, TOOL_DESCRIPTIONS, TOOL_ROUTE_INFO } from './toolRoutes';

function PageLoading() {
  return (
    <Center mih={240}>
      <Loader size="xl" />
    </Center>
  );
}

function ToolPage({ path, name }: { path: string; name: string }) {
  const Page = shellIntegrations.pages[path];
  if (!Page) return <NotBuiltPage name={name} description={TOOL_DESCRIPTIONS[path]?.description} />;
  return <Page />;
}

export function AppRoutes({ redirects }: { redirects: (path: string) => boolean }) {
  return (
    <ErrorBoundary prefix="ErrorBoundary caught">
      <Routes>
        <Route path="/" element={<Navigate to={DEFAULT_ROUTE} replace />} />
        {TOOL_ROUTE_INFO.map((r) => (
          <Route
            key={r.path}
            path={r.path}
            element={
              redirects(r.path) ? (
                <Navigate to={DEFAULT_ROUTE} replace />
              ) : (
                <Suspense fallback={<PageLoading />}>
                  <ToolPage path={r.path} name={r.name} />
                </Suspense>
              )
            }
          />
        ))}
        <Route path="*" element={<NotFoundPage />} />
      </Routes>
    </ErrorBoundary>
  );
}
