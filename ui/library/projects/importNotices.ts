// What the library import tells the user beyond the projects it added: the sounds its pads
// play that the archive's list of contents names but the archive lacks, in the words Backup &
// Restore uses for the same gap.

/** A slot the archive's list of contents names but the archive lacks, and who plays it. */
export interface MissingSound {
  slot: number;
  projects: string[];
}

const listed = (items: readonly string[]) =>
  items.length < 2 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items.at(-1)}`;

/** "This backup lacks the sound for slot 4, ..." or null when nothing is missing. */
export function missingSoundsNotice(missing: readonly MissingSound[]): string | null {
  if (missing.length === 0) return null;
  const one = missing.length === 1;
  const slots = missing.map((m) => m.slot).join(', ');
  const projects = [...new Set(missing.flatMap((m) => m.projects))];
  return `This backup lacks the ${one ? 'sound for slot' : 'sounds for slots'} ${slots}, which its list of contents names: the ${one ? 'file was' : 'files were'} renamed or removed from the archive. The pads of ${listed(projects)} that play ${one ? 'it' : 'them'} stay silent until ${one ? 'that sound is' : 'those sounds are'} on the device.`;
}
