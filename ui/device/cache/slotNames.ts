// Slot numbers from device and user file names.

export function slotFromPcmName(name: string): number | null {
  const match = /^(\d{3})\.pcm$/i.exec(name);
  return match ? Number(match[1]) : null;
}

export function slotFromFileName(name: string): number | null {
  const plain = /^(\d{1,3})\.\w+$/.exec(name);
  if (plain) return Number(plain[1]);
  const named = /^(\d{1,3})\s/.exec(name);
  return named ? Number(named[1]) : null;
}
