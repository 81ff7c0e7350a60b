#!/usr/bin/env bash
# Places ONNX Runtime's shared library (libonnxruntime.so.1, Linux x86-64) in a folder,
# normally the one that holds the program. The library ships inside the npm package
# onnxruntime-node; the package tarball is fetched with `npm pack`, which downloads it
# and runs none of its scripts, checked against a pinned SHA-512, and kept in a cache
# folder so later builds need no network.
#
#   tools/onnxruntime/fetch.sh <destination folder> [cache folder]
#
# The cache folder defaults to $TAMBLEWICK_ORT_CACHE, else ~/.cache/tamblewick (or
# $XDG_CACHE_HOME/tamblewick). On a machine other than Linux x86-64 nothing is placed
# and the script succeeds: the program then runs with ONNX packs reported unsupported.
set -euo pipefail

readonly package=onnxruntime-node
readonly version=1.30.0
readonly tarball_sha512=b7086cd42d82fc1164cf5c9ce4e634288536194aba0d444eee10f86f1e50d90cb79c0309c115d6f31537355733136f5503d96894b3987a9a03f1f8d318e7c8ab
readonly library=libonnxruntime.so.1
readonly member=package/bin/napi-v6/linux/x64/$library

destination=${1:?usage: fetch.sh <destination folder> [cache folder]}
cache_root=${2:-${TAMBLEWICK_ORT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamblewick}}
cache=$cache_root/$package-$version
tarball=$cache/$package-$version.tgz

if [ "$(uname -s)" != Linux ] || [ "$(uname -m)" != x86_64 ]; then
  echo "fetch.sh: no ONNX Runtime library for $(uname -s) $(uname -m); ONNX packs stay unsupported" >&2
  exit 0
fi

tarball_is_good() {
  [ -f "$tarball" ] && [ "$(sha512sum "$tarball" | cut -d' ' -f1)" = "$tarball_sha512" ]
}

mkdir -p "$cache" "$destination"
if ! tarball_is_good; then
  command -v npm >/dev/null || { echo "fetch.sh: npm is needed to fetch $package $version" >&2; exit 1; }
  echo "fetch.sh: fetching $package $version" >&2
  rm -f "$tarball"
  (cd "$cache" && npm pack "$package@$version" --silent --no-fund --no-audit >/dev/null)
  if ! tarball_is_good; then
    rm -f "$tarball"
    echo "fetch.sh: $package $version does not match its pinned SHA-512" >&2
    exit 1
  fi
fi

if [ ! -f "$cache/$library" ]; then
  tar -xzf "$tarball" -C "$cache" "$member"
  mv "$cache/$member" "$cache/$library.tmp"
  mv "$cache/$library.tmp" "$cache/$library"
  rm -rf "$cache/package"
fi

if ! cmp -s "$cache/$library" "$destination/$library"; then
  cp "$cache/$library" "$destination/$library.tmp"
  mv "$destination/$library.tmp" "$destination/$library"
fi
