import '@mantine/core/styles.css';
import '@mantine/notifications/styles.css';
import '../core/theme/fonts';
import '../core/theme/themeEffects.css';
import '../core/theme/legacyViewport.css';
import '../core/theme/controlBoundaries.css';
import '../core/theme/largeText.css';
import '../core/theme/noticeTray.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appAnalytics } from '../core/diagnostics/analytics';
import { installAnalytics } from './analytics/installAnalytics';
import { registerSettings } from './settings/registerSettings';
import { Shell } from './app/AppProviders';
import { registerTools } from './app/integrations';
import { installConsoleCapture, sessionLog } from '../core/diagnostics/sessionLog';
import { reportStartupPhase } from '../core/startup/startupReports';

// The UI's texts are English literals; no translation table is loaded.
installConsoleCapture();
registerTools();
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
