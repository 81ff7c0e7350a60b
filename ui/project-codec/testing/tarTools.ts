// Test support: archives made and read by independent tools (GNU tar, Python's tarfile).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { FixtureMember } from './projectFixtures';

function withTempDir<T>(fn: (dir: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), 'tw-tar-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The members archived by GNU tar in the given order (its own header layout). */
export function gnuTarArchive(members: FixtureMember[]): Uint8Array {
  return withTempDir((dir) => {
    const root = join(dir, 'root');
    mkdirSync(root);
    for (const member of members) {
      const path = join(root, member.name);
      if (member.data) writeFileSync(path, member.data);
      else mkdirSync(path, { recursive: true });
    }
    const out = join(dir, 'out.tar');
    execFileSync('tar', [
      '--format=gnu',
      '--no-recursion',
      '--blocking-factor=1',
      '--mtime=2026-01-02 03:04:05',
      '-cf',
      out,
      '-C',
      root,
      ...members.map((m) => m.name),
    ]);
    return new Uint8Array(readFileSync(out));
  });
}

export interface ListedMember {
  name: string;
  size: number;
  isDir: boolean;
}

/** GNU tar's verbose listing of an archive, reduced to names, sizes and kinds. */
export function gnuTarList(archive: Uint8Array): ListedMember[] {
  return withTempDir((dir) => {
    const path = join(dir, 'in.tar');
    writeFileSync(path, archive);
    const text = execFileSync('tar', ['-tvf', path, '--numeric-owner'], { encoding: 'utf8' });
    return text
      .trim()
      .split('\n')
      .map((line) => {
        const fields = line.trim().split(/\s+/);
        return {
          name: fields[fields.length - 1].replace(/\/$/, ''),
          size: Number(fields[2]),
          isDir: line.startsWith('d'),
        };
      });
  });
}

const PYTHON_LISTER = `
import json, sys, tarfile
with tarfile.open(sys.argv[1]) as archive:
    out = []
    for m in archive.getmembers():
        data = archive.extractfile(m).read().hex() if m.isfile() else None
        out.append({"name": m.name, "size": m.size, "isDir": m.isdir(), "data": data})
print(json.dumps(out))
`;

export interface PythonMember extends ListedMember {
  data: string | null;
}

/** Python's tarfile reading of an archive (it verifies every header checksum). */
export function pythonTarList(archive: Uint8Array): PythonMember[] {
  return withTempDir((dir) => {
    const path = join(dir, 'in.tar');
    writeFileSync(path, archive);
    return JSON.parse(execFileSync('python3', ['-c', PYTHON_LISTER, path], { encoding: 'utf8' }));
  });
}

/** One member for Python's tarfile to write: a file, a folder or a link, any declared size. */
export interface PythonTarMember {
  name: string;
  type?: 'file' | 'dir' | 'symlink' | 'hardlink';
  /** The file's bytes (none for folders and links). */
  data?: Uint8Array;
  /** The size the header declares, when not the data's length (GNU base-256 past octal). */
  size?: number | string;
  linkname?: string;
}

const PYTHON_WRITER = `
import json, sys, tarfile
kinds = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE}
out = bytearray()
for m in json.load(sys.stdin):
    info = tarfile.TarInfo(m["name"])
    info.type = kinds[m.get("type", "file")]
    data = bytes.fromhex(m.get("data", ""))
    info.size = int(m["size"]) if "size" in m else len(data)
    info.linkname = m.get("linkname", "")
    out += info.tobuf(tarfile.GNU_FORMAT) + data + bytes(-len(data) % 512)
sys.stdout.buffer.write(bytes(out) + bytes(1024))
`;

/**
 * The members as Python's tarfile writes their headers (GNU layout, base-256 for sizes octal
 * cannot hold, negative ones included), each followed by its data, then the end marker. The
 * declared size is written as given, so a header can claim bytes that never follow.
 */
export function pythonTarArchive(members: PythonTarMember[]): Uint8Array {
  const input = JSON.stringify(
    members.map(({ data, size, ...rest }) => ({
      ...rest,
      ...(data ? { data: Buffer.from(data).toString('hex') } : {}),
      ...(size !== undefined ? { size: String(size) } : {}),
    })),
  );
  return new Uint8Array(execFileSync('python3', ['-c', PYTHON_WRITER], { input }));
}
