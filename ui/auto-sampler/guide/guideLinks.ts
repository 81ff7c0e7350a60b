// Download pages named by the set-up guide. They are build settings (empty by default); a link
// without an address is shown as plain text, so nothing is contacted that was not configured.
const setting = (value: unknown) => String(value ?? '');

export const GUIDE_LINKS = {
  get voiceMeeter() {
    return setting(import.meta.env.VITE_GUIDE_VOICEMEETER_URL);
  },
  get blackHole() {
    return setting(import.meta.env.VITE_GUIDE_BLACKHOLE_URL);
  },
  get loopMidi() {
    return setting(import.meta.env.VITE_GUIDE_LOOPMIDI_URL);
  },
  get loopback() {
    return setting(import.meta.env.VITE_GUIDE_LOOPBACK_URL);
  },
  get multichannelIssue() {
    return setting(import.meta.env.VITE_GUIDE_MULTICHANNEL_ISSUE_URL);
  },
};
