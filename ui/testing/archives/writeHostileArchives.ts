// Writes the hostile archive table to a folder, one file per row plus "table.json" with what
// each reader must answer, for trying the table on other tools or by hand:
//   npx tsx testing/archives/writeHostileArchives.ts <folder>
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { hostileArchives } from './hostileArchives';

const folder = process.argv[2];
if (!folder) {
  console.error('Usage: npx tsx testing/archives/writeHostileArchives.ts <folder>');
  process.exit(2);
}
mkdirSync(folder, { recursive: true });
const table = hostileArchives().map(({ bytes, ...row }, index) => {
  const file = `${String(index + 1).padStart(2, '0')}-${row.fileName}`;
  writeFileSync(join(folder, file), bytes);
  return { file, ...row };
});
writeFileSync(join(folder, 'table.json'), JSON.stringify(table, null, 2));
console.log(`Wrote ${table.length} archives and table.json to ${folder}`);
