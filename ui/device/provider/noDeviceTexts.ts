// What the tools say while no device is connected, built from one wording: the title of their
// notices, the short refusal of an action that needs the device, and the sentences that ask
// for it ("Connect your EP device via USB ..."), so every tool asks alike.
import { NO_DEVICE_TEXT } from '../sysex/errors';

export { NO_DEVICE_TEXT };

/** The title of a tool's notice while no device is connected. */
export const NO_DEVICE_TITLE = 'No Device Connected';

/** The refusal of an action that needs the device, alone or followed by what to do. */
export const DEVICE_NOT_CONNECTED = 'Device not connected';
export const CONNECT_A_DEVICE_FIRST = `${DEVICE_NOT_CONNECTED}. Please connect a device first.`;

/** "Connect your EP device via USB" and what it leads to. */
export const connectOverUsb = (then: string) => `Connect your EP device via USB ${then}`;

/** "Connect your EP device via USB MIDI to <what it enables>." */
export const connectOverMidiTo = (purpose: string) => connectOverUsb(`MIDI to ${purpose}.`);

const INDICATOR = 'The connection indicator in the top-right will turn green when connected.';

/** A tool's page before any device: how to connect and how to tell it worked. */
export const CONNECT_TO_GET_STARTED = connectOverUsb(`to get started. ${INDICATOR}`);

/** The same for one tool's purpose: "to browse and manage samples", ... */
export const connectToUse = (purpose: string) => connectOverUsb(`${purpose}. ${INDICATOR}`);
