import { appAnalytics } from '../../core/diagnostics/analytics';
import { markTermsAccepted } from './terms';

// What accepting the welcome dialog does: the terms are recorded first, then the
// analytics choice; an analytics failure never keeps the dialog open.
export async function acceptWelcome(analyticsChoice: boolean): Promise<void> {
  await markTermsAccepted();
  try {
    await appAnalytics.setEnabled(analyticsChoice);
    await appAnalytics.markConsentAsked();
    if (analyticsChoice) {
      await appAnalytics.track('first_run_completed', { analytics_enabled: true });
    }
  } catch (error) {
    console.warn('Analytics setup failed during welcome accept:', error);
  }
}
