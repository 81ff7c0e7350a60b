import { MantineProvider, createTheme } from '@mantine/core';
import { useEffect } from 'react';
import { HashRouter, Route, Routes } from 'react-router';
import { invoke } from '../host';
import { HomeScreen } from './HomeScreen';

const theme = createTheme({ primaryColor: 'orange' });

export function App() {
  useEffect(() => {
    void invoke('report_startup_phase', { phase: 'react.committed' }).catch(() => undefined);
  }, []);

  return (
    <MantineProvider theme={theme} defaultColorScheme="dark">
      <HashRouter>
        <Routes>
          <Route path="*" element={<HomeScreen />} />
        </Routes>
      </HashRouter>
    </MantineProvider>
  );
}
