#!/usr/bin/env python3
# check_avx2_loops.py -- fails when an AVX2 copy of a pixel loop in a build holds no AVX2 (ymm) instruction.
"""Disassembles the pixel loops' objects of a build folder and checks each AVX2 copy for 256-bit code.

Every row loop has an AVX2 copy, a function of its own whose symbol contains "Avx2". A copy that holds no ymm
instruction runs plain code where the game runs vector code (a build at too low a level, a lost target
attribute), so the tests of that build no longer check what ships. The objects are the ones CMake lists in
BUILD/row_loop_objects.txt; each must hold at least one AVX2 copy.

  scripts/check_avx2_loops.py BUILD    check; one line on stderr and exit 1 on any fault
"""
import os
import re
import subprocess
import sys

OBJECT_LIST = "row_loop_objects.txt"
FUNCTION = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")
YMM = re.compile(r"%ymm\d")


def avx2_copies(disassembly):
    """Symbol -> whether it holds a ymm instruction, for each function whose symbol contains Avx2. A compiler's
    split-off parts (name.cold, name.part.0, ...) count with their function: mangled names hold no dot."""
    copies = {}
    name = None
    for line in disassembly.splitlines():
        match = FUNCTION.match(line)
        if match:
            name = match.group(1).split(".")[0]
            if "Avx2" in name:
                copies.setdefault(name, False)
            else:
                name = None
        elif name and YMM.search(line):
            copies[name] = True
    return copies


def readable(symbols):
    """The symbols demangled, without their namespaces' anonymous marks and parameter lists."""
    try:
        out = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True, check=True)
        names = out.stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        names = list(symbols)
    return [n.replace("(anonymous namespace)::", "").split("(")[0] for n in names]


def check(build):
    """The faults of one build folder, as short texts; empty when every AVX2 copy holds AVX2 code."""
    list_path = os.path.join(build, OBJECT_LIST)
    if not os.path.isfile(list_path):
        return ["%s is missing (configure the build first)" % list_path]
    with open(list_path) as listed:
        objects = [line.strip() for line in listed if line.strip()]
    if not objects:
        return ["%s lists no object: no source is built by TERVALO_ROW_LOOP" % list_path]
    faults, plain = [], []
    for path in objects:
        if not os.path.isfile(path):
            faults.append("%s is not built" % path)
            continue
        out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path], capture_output=True, text=True)
        if out.returncode != 0:
            faults.append("objdump failed on %s: %s" % (path, out.stderr.strip()))
            continue
        copies = avx2_copies(out.stdout)
        if not copies:
            faults.append("%s holds no function named *Avx2*" % os.path.basename(path))
        plain += [symbol for symbol, vector in copies.items() if not vector]
    if plain:
        faults.append("AVX2 copies without a ymm instruction: " + ", ".join(readable(plain)))
    return faults


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check_avx2_loops.py BUILD\n")
        return 2
    faults = check(argv[1])
    if faults:
        sys.stderr.write("check_avx2_loops.py: %s: %s\n" % (argv[1], "; ".join(faults)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
