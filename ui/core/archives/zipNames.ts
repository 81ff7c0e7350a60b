// How the stored name of a ZIP member becomes text: UTF-8 when the archive says so (the
// language flag, or an Info-ZIP Unicode path field whose checksum matches the stored name),
// else UTF-8 when the bytes are valid UTF-8 (archives re-zipped by tools that store names as
// they are), else the original PC code page 437.
import { crc32 } from './crc32';

/** General-purpose flag bit 11: the name and comment are UTF-8. */
export const UTF8_NAME_FLAG = 0x800;
/** Extra field of the Info-ZIP Unicode path: version 1, CRC-32 of the stored name, UTF-8 name. */
export const UNICODE_PATH_FIELD = 0x7075;

/** Code page 437 from 0x80 up; below that it is ASCII. */
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

const utf8 = new TextDecoder('utf-8');
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

function cp437(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes)
    text += byte < 0x80 ? String.fromCharCode(byte) : CP437_HIGH[byte - 0x80];
  return text;
}

function strictlyUtf8(bytes: Uint8Array): string | null {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return null;
  }
}

/** The UTF-8 name of a Unicode path field that belongs to `stored`, when `extra` holds one. */
function unicodePath(stored: Uint8Array, extra: Uint8Array): string | null {
  const view = new DataView(extra.buffer, extra.byteOffset, extra.byteLength);
  for (let at = 0; at + 4 <= extra.length;) {
    const id = view.getUint16(at, true);
    const size = view.getUint16(at + 2, true);
    const start = at + 4;
    if (start + size > extra.length) return null;
    if (id === UNICODE_PATH_FIELD && size >= 5 && extra[start] === 1) {
      // A field written for another name (the name was changed since) no longer applies.
      if (view.getUint32(start + 1, true) !== crc32(stored)) return null;
      return strictlyUtf8(extra.subarray(start + 5, start + size));
    }
    at = start + size;
  }
  return null;
}

/** The text of a member name as stored in a directory entry with these flags and extra fields. */
export function decodeMemberName(stored: Uint8Array, flags: number, extra: Uint8Array): string {
  if (flags & UTF8_NAME_FLAG) return utf8.decode(stored);
  return unicodePath(stored, extra) ?? strictlyUtf8(stored) ?? cp437(stored);
}
