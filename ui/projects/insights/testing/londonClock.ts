// Imported first by the date-sensitive tests: they run in a zone with a daylight-saving change,
// so a test that confuses local and UTC days fails here and not only for some users.
process.env.TZ = 'Europe/London';

export const londonTime = (iso: string): number => new Date(iso).getTime();
