#!/usr/bin/env python3
"""Checks the shipped satellite and propagation-mode lists and their converter.

The format checks run on the committed files alone; the comparison with
the Debian source is skipped when trustedqsl is not installed.
"""

import filecmp
import os
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CTY = os.path.join(ROOT, "share", "havrik", "ctyfiles")
sys.path.insert(0, os.path.join(ROOT, "tools", "satellites"))
import make_satfiles  # noqa: E402

HAVE_CONFIG = os.path.exists(make_satfiles.CONFIG_XML)


def lines_of(name):
    with open(os.path.join(CTY, name), "rb") as f:
        data = f.read()
    return data.decode("utf-8").split("\n"), data


class ShippedFilesTest(unittest.TestCase):
    def check_format(self, name, must_have):
        lines, data = lines_of(name)
        self.assertNotIn(b"\r", data)
        self.assertEqual(lines[-1], "", "ends with one line break")
        lines = lines[:-1]
        names = [line.split("|", 1)[0] for line in lines]
        for line in lines:
            parts = line.split("|")
            self.assertEqual(len(parts), 2, line)
            self.assertTrue(parts[0] and parts[1], line)
            self.assertEqual(parts[0], parts[0].strip(), line)
        self.assertEqual(len(names), len(set(names)), "short names are unique")
        for line in must_have:
            self.assertIn(line, lines)

    def test_satellites(self):
        # The names the status report translates, and one that has ended.
        self.check_format("sat_name.tab", ["AO-7|AMSAT-OSCAR 7", "RS-10|Radio Sputnik 10"])
        names = [line.split("|", 1)[0] for line in lines_of("sat_name.tab")[0][:-1]]
        for name in ("QO-100", "PO-101", "AO-92", "ARISS"):
            self.assertIn(name, names)

    def test_propagation_modes(self):
        self.check_format("prop_mode.tab", ["SAT|Satellite", "EME|Earth-Moon-Earth", "ES|Sporadic E"])


class ConverterTest(unittest.TestCase):
    @unittest.skipUnless(HAVE_CONFIG, "trustedqsl is not installed")
    def test_committed_files_are_the_converter_output(self):
        with tempfile.TemporaryDirectory() as out:
            make_satfiles.convert(make_satfiles.CONFIG_XML, out, log=lambda _: None)
            for name in ("sat_name.tab", "prop_mode.tab"):
                self.assertTrue(filecmp.cmp(os.path.join(out, "ctyfiles", name), os.path.join(CTY, name),
                                            shallow=False), name + " differs: rerun tools/satellites/make_satfiles.py")

    def convert_xml(self, body):
        with tempfile.TemporaryDirectory() as out:
            path = os.path.join(out, "config.xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write("<tqsldata><satellites>%s</satellites>"
                        "<propmodes><propmode name=\"SAT\">Satellite</propmode></propmodes></tqsldata>" % body)
            make_satfiles.convert(path, out, log=lambda _: None)
            with open(os.path.join(out, "ctyfiles", "sat_name.tab"), encoding="utf-8") as f:
                return f.read()

    def test_descriptions_are_unescaped_and_on_one_line(self):
        text = self.convert_xml('<satellite name="QO-100">Qatar-OSCAR 100\n  (Es&apos;hail-2)</satellite>')
        self.assertEqual(text, "QO-100|Qatar-OSCAR 100 (Es'hail-2)\n")

    def test_entries_that_would_break_a_line_are_refused(self):
        for body in ('<satellite name="A|B">x</satellite>',
                     '<satellite name="AO-7">one | two</satellite>',
                     '<satellite name="">x</satellite>',
                     '<satellite name="AO-7">x</satellite><satellite name="AO-7">y</satellite>',
                     ''):
            with self.subTest(body=body):
                with self.assertRaises(make_satfiles.ConversionError):
                    self.convert_xml(body)


if __name__ == "__main__":
    unittest.main()
