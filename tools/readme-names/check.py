#!/usr/bin/env python3
"""READMEs name only code that exists: every backticked identifier in a README that looks like
a code name (snake_case or camelCase) must appear in some tracked file that is not Markdown.
Names from other projects (a kernel symbol, a browser option) are listed in outside-names.txt."""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
IDENTIFIER = re.compile(r"`([A-Za-z_][A-Za-z0-9_]*)(?:\(\))?`")
CODE_LIKE = re.compile(r"[a-z0-9]_[a-zA-Z0-9]|[a-z][A-Z]")


def tracked(*patterns):
    listed = subprocess.run(["git", "ls-files", "-z", *patterns], cwd=ROOT, check=True,
                            capture_output=True, text=True).stdout
    return [ROOT / name for name in listed.split("\0") if name]


def outside_names():
    lines = (ROOT / "tools/readme-names/outside-names.txt").read_text().splitlines()
    return {line.split("#")[0].strip() for line in lines} - {""}


def main():
    readmes = tracked("*README.md")
    words = set()
    for path in tracked():
        if path.suffix == ".md" or not path.is_file():
            continue
        try:
            words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", path.read_text(errors="ignore")))
        except (IsADirectoryError, PermissionError):
            continue
    allowed = outside_names()
    stale = []
    for readme in readmes:
        for number, line in enumerate(readme.read_text().splitlines(), 1):
            for name in IDENTIFIER.findall(line):
                if CODE_LIKE.search(name) and name not in words and name not in allowed:
                    stale.append(f"{readme.relative_to(ROOT)}:{number}: `{name}` is named nowhere in the code")
    for entry in stale:
        print(entry)
    if stale:
        print(f"{len(stale)} README name(s) that no code holds: rename them to what the code calls "
              "them now, or list a name from another project in tools/readme-names/outside-names.txt",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
