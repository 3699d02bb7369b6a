#!/usr/bin/env python3
"""Checks that the committed world borders are what the converter makes of
world-atlas (fetched by scripts/setup); skipped when the source is absent."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHIPPED = os.path.join(ROOT, "share", "havrik", "world_borders.txt")
sys.path.insert(0, os.path.join(ROOT, "tools", "worldborders"))
import make_worldborders  # noqa: E402


class WorldBordersTest(unittest.TestCase):
    def test_shipped_file_has_its_sections(self):
        with open(SHIPPED, encoding="utf-8") as f:
            lines = [l for l in f.read().split("\n") if l and not l.startswith("#")]
        arcs = int(lines[0].split()[1])
        self.assertTrue(lines[0].startswith("A "))
        self.assertTrue(lines[arcs + 1].startswith("L "))
        rings = int(lines[arcs + 1].split()[1])
        self.assertEqual(len(lines), arcs + rings + 2)
        for ring in lines[arcs + 2:]:
            for ref in ring.split():
                k = int(ref)
                self.assertLess(k if k >= 0 else -1 - k, arcs)

    @unittest.skipUnless(os.path.exists(make_worldborders.DEFAULT_SRC), "world-atlas is not fetched")
    def test_converter_output_matches_the_shipped_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "world_borders.txt")
            subprocess.run([sys.executable, make_worldborders.__file__, "--out", out], check=True,
                           stdout=subprocess.DEVNULL)
            self.assertTrue(filecmp.cmp(out, SHIPPED, shallow=False))


if __name__ == "__main__":
    unittest.main()
