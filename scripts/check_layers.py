#!/usr/bin/env python3
# check_layers.py -- fails when an #include "..." of engine/, platform/ or game/ reaches up a floor.
"""Reads every quoted #include of engine/, platform/ and game/ and checks it against the floors below.

An include may go down, or sideways only along an edge listed in SIDEWAYS; never up. platform/ includes
nothing of engine/ (it is the ground floor), and the game includes only engine/tervalo.h. What engine/tervalo.h
reaches, through every include, is what a game compiles against: no mutable engine global, and of platform/ only
the types listed in PUBLIC_PLATFORM_TYPES. Core's start, end
and per-frame steps are the one allowed upward call: the files in CORE_STEPS may include any subsystem's
entry points. KNOWN_EXCEPTIONS lists the upward includes still waiting for a mend, each with the issue it
waits for; an exception that no longer occurs fails the check too, so the list only shrinks.

  scripts/check_layers.py            check; one line per fault on stderr, exit 1 on any
  scripts/check_layers.py --map      also print the rooms (files, lines) and the include edges between them
  scripts/check_layers.py --root DIR check another checkout
"""
import argparse
import collections
import os
import re
import sys

# The floors, from the ground up. Rooms on one floor do not see each other unless SIDEWAYS says so.
FLOORS = [
    ["platform"],
    ["core"],
    ["file"],
    ["image"],
    ["softrender"],
    ["sound", "input", "network"],
    ["graphics"],
    ["font", "movie"],
    ["tervalo.h"],
    ["game"],
]

# Sideways edges (from, to) allowed within a floor. None: sound, input and network each stand on the
# platform alone, and font and movie each draw through graphics alone; an edge between two of them would
# tie the rooms' start order and their tests together. A new edge is added here, in review, with its reason.
SIDEWAYS = set()

# Core's start, end and per-frame steps: they call every subsystem through its own entry points.
CORE_STEPS = {
    "engine/core/startup.cpp": "the start-up sequence starts each subsystem",
    "engine/core/shutdown.cpp": "the end sequence ends each subsystem",
    "engine/core/frame_events.cpp": "the per-frame step runs each subsystem's frame work",
    "engine/core/window_proc.cpp": "the window procedure hands each message to the subsystem it is for",
    "engine/core/window_mode.cpp": "a change of screen mode ends and restarts the screen",
    "engine/core/main_window.cpp": "the start-up's window is sized to the screen and told whether the IME is on",
}

# Upward includes waiting for a mend: (including file, included file) -> the issue it waits for.
KNOWN_EXCEPTIONS = {}

# The public header, and the platform/ headers its reach may show a game: each a type public functions take.
PUBLIC_HEADER = "engine/tervalo.h"
PUBLIC_PLATFORM_TYPES = {
    "platform/types/geometry.h": "RECT, which clearing the draw target takes",
    "platform/input/key_codes.h": "the key codes IsKeyDown takes",
}

SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
MUTABLE_GLOBAL = re.compile(r'^\s*extern\s+(?!const\b|"C")')


def room_of(path):
    """The room of a repository-relative path, or None outside engine/, platform/ and game/."""
    parts = path.split("/")
    if parts[0] in ("platform", "game"):
        return parts[0]
    if parts[0] == "engine":
        return "tervalo.h" if len(parts) == 2 else parts[1]
    return None


def floor_of(room):
    for level, rooms in enumerate(FLOORS):
        if room in rooms:
            return level
    return None


def source_files(root):
    for top in ("platform", "engine", "game"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, target):
    """An include is looked up beside the including file first, then from the repository root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, target)):
        return os.path.normpath(target).replace(os.sep, "/")
    return None  # generated at build time, or a system header written with quotes


def lines_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        return list(enumerate(source, 1))


def includes_in(root, path):
    """(line number, included file) for every quoted include of path that names a repository file."""
    for number, line in lines_of(root, path):
        match = INCLUDE.match(line)
        if match:
            target = resolve(root, path, match.group(1))
            if target is not None:
                yield number, target


def includes_of(root):
    """(including file, line number, included file) for every quoted include that names a repository file."""
    for path in source_files(root):
        for number, target in includes_in(root, path):
            yield path, number, target


def public_reach_faults(root):
    """Fault lines for what the public header shows a game through its includes, however deep."""
    if not os.path.isfile(os.path.join(root, PUBLIC_HEADER)):
        return []
    faults, reached, waiting = [], {PUBLIC_HEADER: None}, [PUBLIC_HEADER]
    while waiting:
        path = waiting.pop()
        # A platform/ header the public header includes itself is already a fault of its floor.
        if room_of(path) == "platform" and path not in PUBLIC_PLATFORM_TYPES and reached[path] != PUBLIC_HEADER:
            faults.append("%s: reached from %s through %s, but the public header shows a game of platform/ "
                          "only the types listed in PUBLIC_PLATFORM_TYPES" % (path, PUBLIC_HEADER, reached[path]))
        for number, line in lines_of(root, path):
            if MUTABLE_GLOBAL.match(line):
                faults.append("%s:%d: a mutable global in the public header's reach: keep it in an internal header"
                              % (path, number))
        for _, target in includes_in(root, path):
            if target not in reached:
                reached[target] = path
                waiting.append(target)
    return sorted(faults)


def fault_of(path, target):
    """Why the include of target by path breaks the floors, or None when it is allowed."""
    source_room, target_room = room_of(path), room_of(target)
    if target_room is None:
        return "includes %s, outside engine/ and platform/" % target
    if source_room == target_room:
        return None
    if source_room == "game":
        return None if target == "engine/tervalo.h" else "the game includes only engine/tervalo.h"
    if source_room == "tervalo.h" and target_room == "platform":
        return "the public header shows the game nothing of platform/"
    source_floor, target_floor = floor_of(source_room), floor_of(target_room)
    if target_floor < source_floor:
        return None
    if target_floor == source_floor:
        if (source_room, target_room) in SIDEWAYS:
            return None
        return "%s and %s share a floor with no sideways edge listed" % (source_room, target_room)
    if source_room == "core" and path in CORE_STEPS:
        return None
    return "%s (floor %d) reaches up into %s (floor %d)" % (source_room, source_floor, target_room, target_floor)


def check(root, exceptions=None):
    """Fault lines for every disallowed include and every listed exception that no longer occurs."""
    exceptions = KNOWN_EXCEPTIONS if exceptions is None else exceptions
    faults, seen = [], set()
    for path, number, target in includes_of(root):
        why = fault_of(path, target)
        if why is None:
            continue
        if (path, target) in exceptions:
            seen.add((path, target))
            continue
        faults.append("%s:%d: %s" % (path, number, why))
    for path, target in sorted(set(exceptions) - seen):
        faults.append("%s: the exception for %s is no longer needed: take it off the list" % (path, target))
    return faults + public_reach_faults(root)


def print_map(root):
    lines, files = collections.Counter(), collections.Counter()
    for path in source_files(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            lines[room_of(path)] += sum(1 for _ in source)
        files[room_of(path)] += 1
    edges = collections.Counter()
    for path, _, target in includes_of(root):
        if room_of(path) != room_of(target):
            edges[(room_of(path), room_of(target))] += 1
    for level in reversed(range(len(FLOORS))):
        for room in FLOORS[level]:
            out = ", ".join("%s %d" % (b, n) for (a, b), n in sorted(edges.items()) if a == room)
            print("floor %d  %-10s %4d files %6d lines  -> %s" % (level, room, files[room], lines[room], out or "-"))


def main():
    parser = argparse.ArgumentParser(description="Checks that includes go down the floors, never up.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--map", action="store_true", help="print the rooms and the edges between them")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(os.path.join(root, "engine")):
        print("check_layers: no engine/ folder under %s" % root, file=sys.stderr)
        return 2
    if args.map:
        print_map(root)
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print("check_layers: %d include(s) break the floors (see the list at the top of %s)"
              % (len(faults), os.path.relpath(__file__, root)), file=sys.stderr)
        return 1
    print("check_layers: every include goes down or along a listed edge (%d known exception(s))"
          % len(KNOWN_EXCEPTIONS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
