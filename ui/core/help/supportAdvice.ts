// The support address of the build and what to tell a user to do with exported logs. Kept
// apart from the service addresses, so the device layer can say it without loading them.

/** The support e-mail address the build names (`VITE_SUPPORT_EMAIL`), or "". */
export const supportEmail = (): string => String(import.meta.env?.VITE_SUPPORT_EMAIL ?? '');

/**
 * What to do with exported diagnostic logs: send them to the support address when the build
 * names one; otherwise keep them for a report, promising no support that is not there.
 */
export function diagnosticLogsAdvice(): string {
  const email = supportEmail();
  return email
    ? `send them to ${email}`
    : 'keep them with a note of what happened, to attach wherever you report the problem';
}
