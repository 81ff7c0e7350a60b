import '@mantine/core/styles.css';
import '@mantine/notifications/styles.css';
import './theme/fonts';
import './theme/themeEffects.css';
import './theme/legacyViewport.css';
import { StrictMode } from 'react';
import { registerDeviceConnection } from '../device/register';
import { createRoot } from 'react-dom/client';
import { appAnalytics } from './analytics';
import { installAnalytics } from './analytics/installAnalytics';
import { registerSettings } from './settings/registerSettings';
import { Shell } from './app/AppProviders';
import { installConsoleCapture, sessionLog } from './sessionLog';
import { reportStartupPhase } from './startup/startupReports';

// The UI's texts are English literals; no translation table is loaded.
installConsoleCapture();
registerDeviceConnection();
registerSettings();
sessionLog('info', 'App starting');
reportStartupPhase('main.started');
document.addEventListener('contextmenu', (e) => e.preventDefault());
installAnalytics();
void appAnalytics.initialize().catch(() => undefined);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Shell />
    </StrictMode>,
  );
}
