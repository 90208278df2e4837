#!/usr/bin/env python3
# check_layers_test.py -- the layering check over small made-up trees: what it refuses and what it lets by.
import importlib.util
import os
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(ROOT, "scripts", "check_layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


def make_tree(folder, files):
    """files: path -> list of quoted includes. Every included repository file is made too, empty."""
    for path, includes in files.items():
        os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(folder, path), "w") as out:
            out.write("// %s -- a made-up file.\n" % os.path.basename(path))
            out.writelines('#include "%s"\n' % name for name in includes)
    os.makedirs(os.path.join(folder, "engine"), exist_ok=True)


def empty_headers(*paths):
    return {path: [] for path in paths}


class LayerCheckTest(unittest.TestCase):
    # (what, including file, included file, faults expected)
    CASES = [
        ("down a floor", "engine/graphics/draw.cpp", "engine/core/log.h", 0),
        ("down to the platform", "engine/sound/mix.cpp", "platform/audio/mixer.h", 0),
        ("within a room", "engine/core/log.cpp", "engine/core/log.h", 0),
        ("core reaches up", "engine/core/log.cpp", "engine/graphics/screen.h", 1),
        ("core's start step calls up", "engine/core/startup.cpp", "engine/graphics/screen.h", 0),
        ("core's frame step calls up", "engine/core/frame_events.cpp", "engine/sound/music.h", 0),
        ("a lower room reaches up", "engine/image/memimg.cpp", "engine/graphics/screen.h", 1),
        ("sideways with no edge", "engine/sound/mix.cpp", "engine/input/keys.h", 1),
        ("sideways on the font floor", "engine/font/text.cpp", "engine/movie/movie.h", 1),
        ("platform into the engine", "platform/window/window.h", "engine/core/rect.h", 1),
        ("platform within itself", "platform/window/window.h", "platform/geometry/rect.h", 0),
        ("the game into the public header", "game/main.cpp", "engine/tervalo.h", 0),
        ("the game into an internal header", "game/main.cpp", "engine/core/log.h", 1),
        ("the public header into the platform", "engine/tervalo.h", "platform/kernel/clock.h", 1),
        ("the public header into a room", "engine/tervalo.h", "engine/graphics/draw.h", 0),
        ("into a folder outside the rooms", "engine/core/log.cpp", "tools/kra/writer.h", 1),
    ]

    def check_one(self, including, included, exceptions):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(folder, {including: [included], **empty_headers(included)})
            return check_layers.check(folder, exceptions)

    def test_each_include_by_its_floors(self):
        for what, including, included, expected in self.CASES:
            with self.subTest(what):
                self.assertEqual(len(self.check_one(including, included, {})), expected)

    def test_an_include_beside_the_file_is_found_there(self):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(folder, {"game/main.cpp": ["screens.h"], **empty_headers("game/screens.h")})
            self.assertEqual(check_layers.check(folder, {}), [])

    def test_an_include_of_no_repository_file_is_not_judged(self):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(folder, {"engine/core/log.cpp": ["generated_table.h"]})
            self.assertEqual(check_layers.check(folder, {}), [])

    def test_a_listed_exception_lets_its_one_include_by(self):
        faults = self.check_one("engine/core/log.cpp", "engine/graphics/screen.h",
                                {("engine/core/log.cpp", "engine/graphics/screen.h"): "issue 1"})
        self.assertEqual(faults, [])

    def test_an_exception_that_no_longer_occurs_fails(self):
        faults = self.check_one("engine/core/log.cpp", "engine/core/log.h",
                                {("engine/core/log.cpp", "engine/graphics/screen.h"): "issue 1"})
        self.assertEqual(len(faults), 1)
        self.assertIn("no longer needed", faults[0])

    def test_the_fault_names_the_file_and_line(self):
        faults = self.check_one("engine/core/log.cpp", "engine/graphics/screen.h", {})
        self.assertTrue(faults[0].startswith("engine/core/log.cpp:2: "), faults[0])

    # (what, the public header's files: path -> text; faults expected). Every file includes the next one down.
    PUBLIC_REACH_CASES = [
        ("public functions only", {"engine/graphics/draw.h": "int DrawBox(int x, int y);\n"}, 0),
        ("a listed platform type, one room down",
         {"engine/graphics/draw.h": "", "engine/core/rect.h": "", "platform/types/geometry.h": ""}, 0),
        ("an unlisted platform header, deep down",
         {"engine/graphics/draw.h": "", "engine/graphics/device.h": "", "platform/d3d9/d3d9.h": ""}, 1),
        ("a platform header behind a listed one",
         {"engine/core/rect.h": "", "platform/types/geometry.h": "", "platform/window/window.h": ""}, 1),
        ("a mutable global in an included record",
         {"engine/graphics/draw.h": "", "engine/graphics/state.h": "extern DrawState g_DrawState;\n"}, 1),
        ("a constant global", {"engine/graphics/matrix.h": "extern const Matrix4F kIdentityMatrix4F;\n"}, 0),
        ("a C linkage block", {"engine/core/hooks.h": 'extern "C" {\nint Hook();\n}\n'}, 0),
    ]

    def test_what_the_public_header_shows_through_its_includes(self):
        for what, chain, expected in self.PUBLIC_REACH_CASES:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as folder:
                    paths = ["engine/tervalo.h"] + list(chain)
                    for path, below in zip(paths, paths[1:] + [None]):
                        os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
                        with open(os.path.join(folder, path), "w") as out:
                            out.write("// %s -- a made-up file.\n" % os.path.basename(path))
                            if below is not None:
                                out.write('#include "%s"\n' % below)
                            out.write(chain.get(path, ""))
                    self.assertEqual(len(check_layers.check(folder, {})), expected)

    def test_the_repository_keeps_its_floors(self):
        self.assertEqual(check_layers.check(ROOT), [])


if __name__ == "__main__":
    sys.exit(unittest.main())
