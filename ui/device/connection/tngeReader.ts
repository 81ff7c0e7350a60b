import { isRiffWave, walkRiffChunks } from '../../audio/wav/riffChunks';
import type { SampleMetadata } from '../metadata/sampleMetadata';

/** The JSON of a WAV's "TNGE" sub-chunk inside "LIST"/"INFO", or null. */
export function readDeviceTngeMetadata(bytes: Uint8Array): SampleMetadata | null {
  if (!isRiffWave(bytes)) return null;
  try {
    for (const chunk of walkRiffChunks(bytes, 12)) {
      if (chunk.id !== 'LIST' || String.fromCharCode(...bytes.subarray(chunk.dataOffset, chunk.dataOffset + 4)) !== 'INFO') continue;
      for (const sub of walkRiffChunks(bytes, chunk.dataOffset + 4, chunk.dataOffset + chunk.size)) {
        if (sub.id !== 'TNGE') continue;
        let end = Math.min(sub.dataOffset + sub.size, bytes.length);
        while (end > sub.dataOffset && bytes[end - 1] === 0) end--;
        return JSON.parse(new TextDecoder().decode(bytes.subarray(sub.dataOffset, end))) as SampleMetadata;
      }
    }
  } catch (error) {
    console.error('Error extracting TNGE metadata:', error);
  }
  return null;
}
