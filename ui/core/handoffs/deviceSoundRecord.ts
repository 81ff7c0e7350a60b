// How a tool remembers a device sound it read, for a later write to state: the checksum and size
// the device gave for it. Carried by the hand-offs that bring a slot's sound back to its slot.

/** A device sound as the device described it to a reader: its checksum and its byte size. */
export interface DeviceSoundRecord {
  /** The device's "crc" of the sound's bytes; null when it reported none. */
  crc: number | null;
  /** The sound's size in bytes; null when not known. */
  size: number | null;
}
