#!/usr/bin/env python3
# check_avx2_loops_test.py -- the AVX2 copy check over tiny objects: copies with and without 256-bit code.
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check_avx2_loops.py")
spec = importlib.util.spec_from_file_location("check_avx2_loops", SCRIPT)
check_avx2_loops = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_avx2_loops)
COMPILER = os.environ.get("TERVALO_CXX", "c++")

# A row loop's two copies, as the engine names them; whether AddAvx2 holds AVX2 code is up to the compile.
LOOP_SOURCE = """
extern "C" void AddAvx2(unsigned* d, const unsigned* s, int n) { for (int i = 0; i < n; ++i) d[i] += s[i]; }
extern "C" void AddSse2(unsigned* d, const unsigned* s, int n) { for (int i = 0; i < n; ++i) d[i] += s[i]; }
"""


def function(name, *instructions):
    return "\t.text\n\t.globl %s\n\t.type %s, @function\n%s:\n%s\tret\n" % (
        name, name, name, "".join("\t%s\n" % i for i in instructions))


WIDE = "vpaddd %ymm1, %ymm0, %ymm0"
NARROW = "paddd %xmm1, %xmm0"


class Avx2LoopCheckTest(unittest.TestCase):
    def list_objects(self, folder, objects):
        with open(os.path.join(folder, "row_loop_objects.txt"), "w") as listed:
            listed.writelines(path + "\n" for path in objects)

    def faults(self, folder, objects):
        self.list_objects(folder, objects)
        return " / ".join(check_avx2_loops.check(folder))

    def compile(self, folder, name, source, suffix, *flags):
        path = os.path.join(folder, name + suffix)
        with open(path, "w") as out:
            out.write(source)
        obj = os.path.join(folder, name + ".o")
        subprocess.run([COMPILER, *flags, "-c", path, "-o", obj], check=True)
        return obj

    def assembled(self, folder, name, *functions):
        return self.compile(folder, name, "".join(functions), ".s")

    def test_a_loop_compiled_with_and_without_avx2(self):
        # (what, flags, fault named; None: passes)
        cases = [("-O3 -mavx2", ["-O3", "-mavx2"], None), ("-O3, baseline only", ["-O3"], "ymm instruction: AddAvx2")]
        for what, flags, fault in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                faults = self.faults(folder, [self.compile(folder, "loop", LOOP_SOURCE, ".cpp", *flags)])
                if fault is None:
                    self.assertEqual(faults, "")
                else:
                    self.assertIn(fault, faults)
                    self.assertNotIn("Sse2", faults)

    def test_each_copy_is_judged_with_its_split_off_parts(self):
        # (what, functions of one object, copies named as faults)
        cases = [
            ("wide copies", [function("AAvx2", WIDE), function("BAvx2", "nop", WIDE)], []),
            ("one narrow copy", [function("AAvx2", WIDE), function("BAvx2", NARROW)], ["BAvx2"]),
            ("the SSE2 copy is not judged", [function("AAvx2", WIDE), function("ASse2", NARROW)], []),
            ("a cold part beside a wide body", [function("AAvx2", WIDE), function("AAvx2.cold", NARROW)], []),
            ("a wide part of a narrow head", [function("AAvx2", NARROW), function("AAvx2.part.0", WIDE)], []),
            ("two narrow copies", [function("AAvx2", NARROW), function("BAvx2", NARROW)], ["AAvx2", "BAvx2"]),
        ]
        for what, functions, named in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                faults = self.faults(folder, [self.assembled(folder, "loops", *functions)])
                self.assertEqual(faults == "", not named, faults)
                for name in named:
                    self.assertIn(name, faults)

    def test_every_listed_object_is_read_and_must_hold_a_copy(self):
        with tempfile.TemporaryDirectory() as folder:
            wide = self.assembled(folder, "wide", function("AAvx2", WIDE))
            narrow = self.assembled(folder, "narrow", function("BAvx2", NARROW))
            none = self.assembled(folder, "none", function("CSse2", NARROW))
            faults = self.faults(folder, [wide, narrow, none])
            self.assertIn("ymm instruction: BAvx2", faults)
            self.assertIn("none.o holds no function named *Avx2*", faults)
            self.assertNotIn("AAvx2", faults)

    def test_a_list_that_cannot_be_checked_fails(self):
        # (what, objects listed; None: no list at all)
        cases = [("no list", None, "is missing"), ("an empty list", [], "lists no object"),
                 ("an object not built", ["/nonexistent/loops.o"], "is not built")]
        for what, objects, fault in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                if objects is not None:
                    self.list_objects(folder, objects)
                self.assertIn(fault, " / ".join(check_avx2_loops.check(folder)))

    def test_the_command_fails_in_one_line(self):
        # (functions, exit status, lines on stderr)
        cases = [([function("AAvx2", WIDE)], 0, 0),
                 ([function("AAvx2", NARROW), function("BAvx2", NARROW), function("CSse2", NARROW)], 1, 1)]
        for functions, status, lines in cases:
            with self.subTest(status=status), tempfile.TemporaryDirectory() as folder:
                self.list_objects(folder, [self.assembled(folder, "loops", *functions)])
                result = subprocess.run([sys.executable, SCRIPT, folder], capture_output=True, text=True)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), lines, result.stderr)


if __name__ == "__main__":
    unittest.main()
