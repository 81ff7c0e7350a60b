// The update service's answer, one schema (field names as sent): a value that does not fit is
// damage named by its field, and the whole answer is refused. What the dialog shows and uses
// is checked here for what it means, not only its type: a download address must be a web
// address, a size a whole number of bytes, a digest 64 hexadecimal digits.
import * as z from 'zod';
import { cutServiceText } from '../../core/outside/outsideText';
import { STRICT_VERSION } from './versions';

const isWebAddress = (text: string) => {
  try {
    const { protocol } = new URL(text);
    return protocol === 'https:' || protocol === 'http:';
  } catch {
    return false;
  }
};

const webAddress = z.string().refine(isWebAddress, 'an http or https address');

export const UpdateDownloadRecord = z.object({
  url: webAddress,
  size: z
    .number()
    .int({ error: 'a size in whole bytes' })
    .min(0, 'a size in whole bytes of 0 or more'),
  sha256: z.string().regex(/^[0-9a-fA-F]{64}$/, 'a SHA-256 digest of 64 hexadecimal digits'),
});

export const UpdateInfoRecord = z.object({
  updateAvailable: z.boolean(),
  // Only plain major.minor.patch versions are accepted from the service.
  latestVersion: z.string().regex(STRICT_VERSION, 'a version of the form major.minor.patch'),
  currentVersion: z.string().min(1, 'a version that is not empty'),
  severity: z.string().optional(),
  message: z
    .string()
    .transform((text) => cutServiceText(text))
    .optional(),
  releaseNotes: webAddress.optional(),
  downloads: z.record(z.string(), z.record(z.string(), UpdateDownloadRecord)).optional(),
});

export const UPDATE_ANSWER_NAME = "the update service's answer";
