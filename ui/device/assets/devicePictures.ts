// The pictures of the three device models, keyed by model: the device page and the app's
// splash screen both draw them.
import ep1320 from './device-ep1320.svg';
import ep133 from './device-ep133.svg';
import ep40 from './device-ep40.svg';

export const DEVICE_PICTURES = { ep40, ep133, ep1320 } as const;
