#!/usr/bin/env python3
"""Checks that every library includes only the libraries Tools/layers.txt
allows, and no other library's private headers."""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parent.parent
# Every directory of Platform/ and Sources/ is a library; the runtime
# (Platform/ObjC) is part of Foundation. A library's public headers are the
# directories under its include/; layers.txt may add more roots.
library_dirs = {"Testing": ["Testing"]}
roots, rules = {}, {}
for area in ("Platform", "Sources"):
    for d in sorted((top / area).iterdir()):
        if not (d / "CMakeLists.txt").exists() and d.name != "ObjC":
            continue
        lib = "Foundation" if d.name == "ObjC" else d.name
        library_dirs.setdefault(lib, []).append(f"{area}/{d.name}")
        if (d / "include").is_dir():
            roots.setdefault(lib, []).extend(f"{x.name}/" for x in (d / "include").iterdir() if x.is_dir())
section = None
for raw in (top / "Tools/layers.txt").read_text().splitlines():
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
        rules[name.strip()] = rest.split()

def owner_of_include(path):
    for lib, prefixes in roots.items():
        if any(path.startswith(p) for p in prefixes):
            return lib
    return None

def allowed(lib, target, header):
    if target == lib:
        return True
    for entry in rules.get(lib, []):
        m = re.fullmatch(r"(\w+)(?:\((.*)\))?", entry)
        if m and m.group(1) == target:
            return m.group(2) is None or header in m.group(2).split(",")
    return False

include = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
failures = []
for lib, dirs in library_dirs.items():
    for d in ([dirs] if isinstance(dirs, str) else dirs):
        base = top / d
        if not base.exists():
            continue
        for f in base.rglob("*"):
            if f.suffix not in (".h", ".cpp", ".hpp") or "Tests" in f.parts or "Benchmarks" in f.parts:
                continue
            for n, text in enumerate(f.read_text(errors="replace").splitlines(), 1):
                m = include.match(text)
                if not m:
                    continue
                header = m.group(1)
                if header.startswith("../"):
                    resolved = (f.parent / header).resolve()
                    target_dirs = [top / x for v in library_dirs.values() for x in ([v] if isinstance(v, str) else v)]
                    mine = [top / x for x in ([dirs] if isinstance(dirs, str) else dirs)]
                    if not any(str(resolved).startswith(str(t)) for t in mine):
                        failures.append(f"{f.relative_to(top)}:{n}: private header of another library: {header}")
                    continue
                target = owner_of_include(header)
                if target and lib not in rules:
                    failures.append(f"{f.relative_to(top)}:{n}: {lib} has no rule in Tools/layers.txt")
                elif target and not allowed(lib, target, header):
                    failures.append(f"{f.relative_to(top)}:{n}: {lib} may not include {header} ({target})")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("layers: ok")
