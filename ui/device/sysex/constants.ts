export const SYSEX_START = 0xf0;
export const SYSEX_END = 0xf7;
export const TE_MANUFACTURER_ID = [0x00, 0x20, 0x76] as const;
export const DEFAULT_DEVICE_ID = 0;
export const SESSION1 = 0x40;
export const SESSION2 = 0x79;
/** Replies echo session2 with this bit flipped. */
export const REPLY_SESSION2_XOR = 0x40;
export const SYSEX_REQUEST_TIMEOUT_MS = 60_000;

export const UNIVERSAL_IDENTITY_REQUEST = [0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7] as const;
/** Bytes a request frame adds around its payload: start, manufacturer, device id, header, end. */
export const SYSEX_FRAME_OVERHEAD = 9;
