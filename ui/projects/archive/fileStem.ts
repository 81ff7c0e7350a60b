// The file stem a project or set name is saved under, inside archives and as the archive's name.

/** ASCII letters, digits, "_", "-" and space survive; runs of white space become one space. */
export function sanitizeFileStem(text: string): string {
  return text
    .replace(/[^A-Za-z0-9_\- ]/g, '_')
    .replace(/\s+/g, ' ')
    .trim();
}
