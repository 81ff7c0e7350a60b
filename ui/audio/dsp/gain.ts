// Decibels and linear gain.
export const dbToGain = (db: number) => 10 ** (db / 20);
export const gainToDb = (gain: number) => (gain <= 0 ? -Infinity : 20 * Math.log10(gain));
