#!/usr/bin/env python3
"""Builds the embedded asset table from the built web UI.

Every file is compressed on its own as one brotli stream; files with identical
bytes are stored once. The output is a blob of the compressed streams and a C++
source with the table: paths, blob offsets, the perfect-hash index over the
paths, and the CSP hash expression of every script file.

Usage: gen_assets.py <dist folder> <out .cpp> <out .bin> <brotli tool>
The outputs are rewritten only when their content changes, so an unchanged UI
does not rebuild the program.
"""
import base64
import hashlib
import os
import subprocess
import sys


def fnv1a(seed: int, text: bytes) -> int:
    """FNV-1a over the seed's four bytes and the text, then a final mix so that the
    low bits depend on every input bit."""
    h = 0x811C9DC5
    for b in seed.to_bytes(4, "little") + text:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & 0xFFFFFFFF
    h ^= h >> 16
    return h


def perfect_hash(keys):
    """Hash-and-displace: bucket by a first hash, then find for every bucket a
    seed that puts all of its keys into free slots. A lookup computes the first
    hash, reads the bucket's seed and hashes once more."""
    n = max(1, len(keys))
    size = 2 * n  # half-empty slots keep the seed search short
    buckets = [[] for _ in range(n)]
    for k in keys:
        buckets[fnv1a(0, k) % n].append(k)
    seeds = [0] * n
    slots = [None] * size
    for b in sorted(range(n), key=lambda i: -len(buckets[i])):
        if not buckets[b]:
            continue
        seed = 1
        while True:
            positions = [fnv1a(seed, k) % size for k in buckets[b]]
            if len(set(positions)) == len(positions) and all(slots[p] is None for p in positions):
                break
            seed += 1
        seeds[b] = seed
        for k, p in zip(buckets[b], positions):
            slots[p] = k
    return seeds, slots


def compress(tool: str, data: bytes) -> bytes:
    out = subprocess.run([tool, "-c", "-q", "11", "-w", "24", "-"], input=data,
                         stdout=subprocess.PIPE, check=True)
    return out.stdout


def c_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_if_changed(path: str, data: bytes) -> None:
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main() -> int:
    dist, out_cpp, out_bin, tool = sys.argv[1:5]
    files = []
    for root, _dirs, names in os.walk(dist):
        for name in names:
            full = os.path.join(root, name)
            rel = "/" + os.path.relpath(full, dist).replace(os.sep, "/")
            with open(full, "rb") as f:
                files.append((rel, f.read()))
    files.sort()
    if not any(p == "/index.html" for p, _ in files):
        print(f"gen_assets: {dist} holds no index.html; build the UI first", file=sys.stderr)
        return 1

    blob = bytearray()
    stored = {}  # digest of the plain bytes -> (offset, length)
    entries = []
    for path, data in files:
        digest = hashlib.sha256(data).digest()
        if digest not in stored:
            packed = compress(tool, data)
            stored[digest] = (len(blob), len(packed))
            blob += packed
        offset, length = stored[digest]
        entries.append((path, offset, length, len(data)))

    script_hashes = [
        "'sha256-" + base64.b64encode(hashlib.sha256(data).digest()).decode() + "'"
        for path, data in files if path.endswith(".js")
    ]

    keys = [p.encode() for p, *_ in entries]
    seeds, slots = perfect_hash(keys)
    index_of = {p.encode(): i for i, (p, *_rest) in enumerate(entries)}

    blob_name = os.path.basename(out_bin)
    lines = [
        "// Generated from the built web UI; do not edit.",
        "#include \"config/asset_table.h\"",
        "",
        "namespace {",
        "__asm__(\".section .rodata\\n.balign 16\\n\"",
        "        \"tw_asset_blob_begin:\\n.incbin \\\"" + out_bin.replace("\\", "/") + "\\\"\\n\"",
        "        \"tw_asset_blob_end:\\n.previous\\n\");",
        "}  // namespace",
        "extern \"C\" const unsigned char tw_asset_blob_begin[];",
        "extern \"C\" const unsigned char tw_asset_blob_end[];",
        "",
        "namespace tw::config {",
        "namespace {",
        "constexpr AssetEntry kEntries[] = {",
    ]
    for path, offset, length, size in entries:
        lines.append(f"    {{{c_string(path)}, {offset}u, {length}u, {size}u}},")
    lines += [
        "};",
        "constexpr std::uint32_t kSeeds[] = {" + ", ".join(str(s) for s in seeds) + "};",
        "constexpr std::int32_t kSlots[] = {" +
        ", ".join(str(index_of[s]) if s is not None else "-1" for s in slots) + "};",
        "constexpr std::string_view kScriptHashes[] = {" +
        ", ".join(c_string(h) for h in script_hashes) + "};",
        "}  // namespace",
        "",
        "const AssetTable& embedded_asset_table() {",
        "    static const AssetTable table{",
        "        std::span<const AssetEntry>(kEntries),",
        "        std::span<const std::uint32_t>(kSeeds),",
        "        std::span<const std::int32_t>(kSlots),",
        "        std::span<const std::string_view>(kScriptHashes),",
        "        {{\"/index.html\", {}}},",
        "        tw_asset_blob_begin,",
        "        static_cast<std::size_t>(tw_asset_blob_end - tw_asset_blob_begin)};",
        "    return table;",
        "}",
        "",
        "}  // namespace tw::config",
        "",
        f"// blob: {blob_name}",
    ]
    write_if_changed(out_bin, bytes(blob))
    write_if_changed(out_cpp, ("\n".join(lines)).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
