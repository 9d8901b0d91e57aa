#!/usr/bin/env python3
"""Compile-fail tests: each case file states the diagnostic it expects on a
line `// expect: <text>`. Built as is it must compile; built with -DFAULT it
must fail with that text. Usage:
  compile-fail.py --compiler C++ [--flag F]... [--include DIR]... case.cpp..."""
import argparse
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--compiler", required=True)
parser.add_argument("--flag", action="append", default=[])
parser.add_argument("--include", action="append", default=[])
parser.add_argument("cases", nargs="+")
args = parser.parse_args()

base = [args.compiler, "-std=c++20", "-fsyntax-only", *args.flag, *(f"-I{d}" for d in args.include)]
failures = 0
for case in args.cases:
    expected = None
    with open(case) as f:
        for line in f:
            if line.startswith("// expect:"):
                expected = line.split(":", 1)[1].strip()
                break
    if not expected:
        print(f"{case}: no '// expect:' line")
        failures += 1
        continue
    good = subprocess.run(base + [case], capture_output=True, text=True)
    if good.returncode != 0:
        print(f"FAIL {case}: the correct form does not compile:\n{good.stderr}")
        failures += 1
        continue
    bad = subprocess.run(base + ["-DFAULT", case], capture_output=True, text=True)
    if bad.returncode == 0:
        print(f"FAIL {case}: the faulty form compiles")
        failures += 1
    elif expected not in bad.stderr:
        print(f"FAIL {case}: the faulty form fails without '{expected}':\n{bad.stderr[:3000]}")
        failures += 1
    else:
        print(f"ok   {case}")
sys.exit(1 if failures else 0)
