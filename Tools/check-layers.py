#!/usr/bin/env python3
"""Checks Tools/layers.txt and that every library includes only the
libraries it allows, and no other library's private headers.

Rules may name libraries whose directories do not exist yet: their include
root defaults to "<Name>/", so an include of one is checked before the
library is written. Usage: check-layers.py [--root DIR] (the repository by
default)."""
import argparse
import pathlib
import re
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent)
top = parser.parse_args().root.resolve()

# Every directory of Platform/ and Sources/ is a library; the runtime
# (Platform/ObjC) is part of Foundation. A folder of a library with a
# CMakeLists.txt and an include/ of its own is a library too, named after
# both (Platform/UIKit/TestSupport is UIKitTestSupport), and its files are
# not its parent's. A library's public headers are the directories under
# its include/; layers.txt may add more roots.
library_dirs = {"Testing": ["Testing"]}
roots = {}
nested = {}  # parent library -> folders of nested libraries
for area in ("Platform", "Sources"):
    if not (top / area).is_dir():
        continue
    for d in sorted((top / area).iterdir()):
        if not (d / "CMakeLists.txt").exists() and d.name != "ObjC":
            continue
        lib = "Foundation" if d.name == "ObjC" else d.name
        library_dirs.setdefault(lib, []).append(f"{area}/{d.name}")
        if (d / "include").is_dir():
            roots.setdefault(lib, []).extend(f"{x.name}/" for x in (d / "include").iterdir() if x.is_dir())
        for sub in sorted(x for x in d.iterdir() if x.is_dir()):
            if (sub / "CMakeLists.txt").exists() and (sub / "include").is_dir():
                inner = lib + sub.name
                library_dirs.setdefault(inner, []).append(f"{area}/{d.name}/{sub.name}")
                roots.setdefault(inner, []).extend(f"{x.name}/" for x in (sub / "include").iterdir() if x.is_dir())
                nested.setdefault(lib, []).append(sub.name + "/")

# [rules] lines: "Library: entries" or, for the files under one folder of a
# library, "Library/folder/: entries" (added to the library's own). An entry
# is a library, or "Library(header,header)" for those headers only.
ENTRY = re.compile(r"(\w+)(?:\((.*)\))?$")
rule_lines = []
section = None
for n, raw in enumerate((top / "Tools/layers.txt").read_text().splitlines(), 1):
    line = raw.split("#", 1)[0].strip()
    if not line:
        continue
    if line.startswith("["):
        section = line.strip("[]")
        continue
    name, _, rest = line.partition(":")
    if section == "roots":
        roots.setdefault(name.strip(), []).extend(rest.split())
    else:
        rule_lines.append((n, name.strip(), rest.split()))

# Lowest first: a whole library is declared before the libraries that
# include it; a few named headers may come from a library declared later.
every_library = [name for _, name, _ in rule_lines if "/" not in name]
rules, scoped, failures = {}, {}, []
for n, name, entries in rule_lines:
    where = f"Tools/layers.txt:{n}: {name}"
    lib, _, folder = name.partition("/")
    for entry in entries:
        m = ENTRY.match(entry)
        if not m:
            failures.append(f"{where}: malformed entry {entry}")
        elif m.group(1) not in every_library:
            failures.append(f"{where}: {m.group(1)} has no rule")
        elif m.group(2) is None and m.group(1) not in rules:
            failures.append(f"{where}: {m.group(1)} is declared after the libraries that include it")
    if folder:
        if lib not in rules:
            failures.append(f"{where}: {lib} has no rule above it")
        scoped.setdefault(lib, []).append((folder.rstrip("/") + "/", entries))
    elif lib in rules:
        failures.append(f"{where}: a second rule")
    else:
        rules[lib] = entries
for lib in rules:
    roots.setdefault(lib, [f"{lib}/"])


def owner_of_include(path):
    for lib, prefixes in roots.items():
        if any(path.startswith(p) for p in prefixes):
            return lib
    return None


def allowed(entries, target, header):
    for entry in entries:
        m = ENTRY.match(entry)
        if m and m.group(1) == target:
            return m.group(2) is None or header in m.group(2).split(",")
    return False


def entries_for(lib, relative):
    """The rule of a library for one of its files (relative to its folder)."""
    entries = list(rules.get(lib, []))
    for folder, extra in scoped.get(lib, []):
        if relative.startswith(folder):
            entries += extra
    return entries


include = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
all_dirs = [top / x for v in library_dirs.values() for x in v]
for lib, dirs in library_dirs.items():
    for d in dirs:
        base = top / d
        if not base.exists():
            continue
        mine = top / d
        for f in base.rglob("*"):
            if f.suffix not in (".h", ".cpp", ".hpp") or "Tests" in f.parts or "Benchmarks" in f.parts:
                continue
            relative = f.relative_to(base).as_posix()
            if any(relative.startswith(folder) for folder in nested.get(lib, [])):
                continue
            for n, text in enumerate(f.read_text(errors="replace").splitlines(), 1):
                m = include.match(text)
                if not m:
                    continue
                header = m.group(1)
                if header.startswith("../"):
                    resolved = (f.parent / header).resolve()
                    if not str(resolved).startswith(str(mine)):
                        failures.append(f"{f.relative_to(top)}:{n}: private header of another library: {header}")
                    continue
                target = owner_of_include(header)
                if not target or target == lib:
                    continue
                if lib not in rules:
                    failures.append(f"{f.relative_to(top)}:{n}: {lib} has no rule in Tools/layers.txt")
                elif not allowed(entries_for(lib, relative), target, header):
                    failures.append(f"{f.relative_to(top)}:{n}: {lib} may not include {header} ({target})")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("layers: ok")
