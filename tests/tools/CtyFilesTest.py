#!/usr/bin/env python3
"""Checks the shipped country files and their converter.

The format checks and look-ups run on the committed files alone; the
comparisons with the Debian sources are skipped when hamradio-files or
trustedqsl is not installed.
"""

import filecmp
import os
import re
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHARE = os.path.join(ROOT, "share", "havrik")
CTY = os.path.join(SHARE, "ctyfiles")
sys.path.insert(0, os.path.join(ROOT, "tools", "ctyfiles"))
import make_ctyfiles  # noqa: E402

HAVE_CTY = os.path.exists(make_ctyfiles.CTY_CSV)
HAVE_CONFIG = os.path.exists(make_ctyfiles.CONFIG_XML)
DATE_RE = re.compile(r"^\d{4}/\d{2}/\d{2}$")


def lines_of(name):
    with open(os.path.join(CTY, name), encoding="utf-8") as f:
        return f.read().splitlines()


def config_entities():
    root = ET.parse(make_ctyfiles.CONFIG_XML).getroot()
    current, deleted = set(), set()
    for e in root.iter("entity"):
        adif = int(e.get("arrlId"))
        if adif:
            (deleted if e.get("deleted") == "1" else current).add(adif)
    return current, deleted


# A small model of the program's prefix table, enough to look calls up:
# exact marks, classes, wildcards, weights, the tie-break and validity.
def collation():
    specials = ".[]%#?"
    order = [chr(c) for c in range(32, 127) if chr(c) not in specials] + list(specials)
    return {ch: 32 + i for i, ch in enumerate(order)}


COLLATION = collation()


def elements(pattern):
    out, i = [], 0
    while i < len(pattern):
        if pattern[i] == "[":
            j = pattern.index("]", i)
            out.append(pattern[i:j + 1])
            i = j + 1
        else:
            out.append(pattern[i])
            i += 1
    return out


def element_matches(el, ch):
    if el == "#":
        return ch.isdigit()
    if el in "?%":
        return True
    if el.startswith("["):
        body, k = el[1:-1], 0
        while k < len(body):
            if k + 2 < len(body) and body[k + 1] == "-":
                if body[k] <= ch <= body[k + 2]:
                    return True
                k += 3
            else:
                if body[k] == ch:
                    return True
                k += 1
        return False
    return el == ch


def wildcard(el):
    return el in "#?%" or el.startswith("[")


class Table:
    def __init__(self, lines):
        self.entries, index, marks = [], {}, []
        for line in lines:
            if "|" not in line:
                continue
            marks_text, data = line.split("|", 1)
            marks_text, data = marks_text[:255], data[:250]
            if not marks_text or not data:
                continue
            if data not in index:
                f = (data.split("|") + [""] * 10)[:10]
                valid = f[9] if "=" in f[9] else f[9] + "=" + f[7]
                dates, adif = valid.split("=", 1)
                start, _, end = dates.partition("-")
                index[data] = len(self.entries)
                self.entries.append({"name": f[0], "cont": f[1], "itu": f[5], "waz": f[6], "adif": adif,
                                     "from": start or "1945/01/01", "to": end or "2050/01/01"})
            for mark in marks_text.split(" "):
                if mark.strip():
                    exact = mark.startswith("=")
                    body = mark[1:] if exact else mark
                    key = [COLLATION.get(c, ord(c)) for c in body]
                    marks.append((key, exact, elements(body), index[data]))
        self.marks = sorted(marks, key=lambda m: m[0])  # stable: file order on equal keys

    def find(self, key, date):
        best = None
        for _, exact, els, entry in self.marks:
            e = self.entries[entry]
            if els[0] != key[0] or not e["from"] <= date <= e["to"]:
                continue
            if len(els) > len(key) or (exact and len(els) != len(key)):
                continue
            if not all(element_matches(el, ch) for el, ch in zip(els, key)):
                continue
            if exact:
                return e
            if best is None or len(best[0]) < len(els) or (len(best[0]) == len(els) and self.more_specific(els, best[0])):
                best = (els, e)
        return best[1] if best else None

    @staticmethod
    def more_specific(a, b):
        for x, y in zip(a, b):
            if wildcard(x) != wildcard(y):
                return not wildcard(x)
        return False


class ShippedFilesTest(unittest.TestCase):
    def test_country_lines_have_marks_and_ten_data_fields(self):
        for name in ("Country.tab", "CountryDel.tab", "CallResolution.tbl"):
            for n, line in enumerate(lines_of(name), 1):
                where = "%s:%d" % (name, n)
                fields = line.split("|")
                self.assertEqual(len(fields), 11, where)
                marks, data = line.split("|", 1)
                self.assertLessEqual(len(marks), 255, where)
                self.assertLessEqual(len(data), 250, where)
                self.assertTrue(all(0 < len(m) <= 40 for m in marks.split(" ")) or marks == "", where)
                self.assertRegex(fields[8], r"^\d+$", where)
                self.assertNotIn(" ", fields[10], where)  # a blank there would make two entries
                if fields[10]:
                    dates, adif = fields[10].split("=")
                    start, end = dates.split("-")
                    self.assertRegex(start, DATE_RE, where)
                    self.assertRegex(end, DATE_RE, where)
                    self.assertLess(start, end, where)
                    self.assertEqual(adif, fields[8], where)
                if fields[8] != "0":
                    self.assertRegex(fields[4], r"^\d+\.\d+[NS]$", where)
                    self.assertRegex(fields[5], r"^\d+\.\d+[EW]$", where)
                    self.assertRegex(fields[6] + fields[7], r"^\d{4}$", where)

    def test_one_line_per_entity(self):
        current = [int(l.split("|")[8]) for l in lines_of("Country.tab")]
        deleted = [int(l.split("|")[8]) for l in lines_of("CountryDel.tab")]
        self.assertEqual(len(current), len(set(current)))
        self.assertEqual(len(deleted), len(set(deleted)))
        self.assertTrue(all(a > 0 for a in current + deleted))
        self.assertFalse(set(current) & set(deleted))
        resolved = {int(l.split("|")[8]) for l in lines_of("CallResolution.tbl")}
        self.assertLessEqual(resolved, set(current) | {0})
        if not HAVE_CONFIG:
            self.skipTest("trustedqsl is not installed: entity lists not compared")
        want_current, want_deleted = config_entities()
        self.assertEqual(set(current), want_current)
        self.assertEqual(set(deleted), want_deleted)

    def test_first_pattern_is_the_entity_prefix(self):
        first = {int(l.split("|")[8]): l.split(" ")[0].split("|")[0] for l in lines_of("Country.tab")}
        self.assertEqual((first[291], first[230], first[15], first[13]), ("K", "DL", "UA9", "CE9"))

    def test_calls_resolve_as_the_data_says(self):
        country = Table(lines_of("Country.tab") + lines_of("CallResolution.tbl") + lines_of("AreaQX4LM.tbl"))
        deleted = Table(lines_of("CountryDel.tab"))

        def lookup(key, date):
            e = deleted.find(key, date) or country.find(key, date)
            return e and (int(e["adif"]), e["name"], e["cont"], e["itu"], e["waz"])

        cases = [
            ("W1AW", "2023/01/01", (291, "United States", "NA", "08", "05")),
            ("AA0AA", "2023/01/01", (291, "United States", "NA", "07", "04")),  # zone override
            ("DL1ABC", "2023/01/01", (230, "Fed. Rep. of Germany", "EU", "28", "14")),
            ("DL1ABC", "1960/01/01", (81, "Germany", "EU", "28", "14")),  # deleted entity wins
            ("Y21ABC", "1985/01/01", (229, "German Democratic Republic", "EU", "28", "14")),
            ("OK1ABC", "1992/12/31", (218, "Czechoslovakia", "EU", "28", "15")),
            ("OK1ABC", "1993/01/01", (503, "Czech Republic", "EU", "28", "15")),
            ("PJ2ABC", "2010/10/10", (85, "Bonaire,Curacao (Neth Antilles)", "SA", "11", "09")),  # ended 04:00
            ("PJ2ABC", "2010/10/11", (517, "Curacao", "SA", "11", "09")),
            ("CE9AA", "2023/01/01", (241, "South Shetland Islands", "SA", "73", "13")),
            ("KC4AAA", "2023/01/01", (13, "Antarctica", "SA", "74", "39")),  # exact call
            ("IT9ABC", "2023/01/01", (248, "Italy", "EU", "28", "15")),  # sub-area of its entity
            ("IG9ABC", "2023/01/01", (248, "Italy", "AF", "37", "33")),
            ("UA9ABC", "2023/01/01", (15, "Asiatic Russia", "AS", "30", "17")),
            ("?", "2023/01/01", (0, "Maritime or aeronautical mobile, no DXCC", "", "", "")),
        ]
        for key, date, want in cases:
            self.assertEqual(lookup(key, date), want, "%s on %s" % (key, date))
        self.assertIsNone(lookup("Z61A", "2017/01/01"))  # Kosovo counts from 2018

    def test_us_states(self):
        lines = lines_of("us_states.tab")
        self.assertLessEqual(len(lines), 60)
        codes = [l.split("|")[2] for l in lines]
        self.assertEqual(len(codes), len(set(codes)))
        for line in lines:
            f = line.split("|")
            self.assertEqual(len(f), 10, line)
            self.assertRegex(f[9], r"^\d+$", line)
            self.assertNotIn("+", f[4], line)
        self.assertIn("K|New York|NY|NA|5.0|08|05|42.90N|75.50W|291", lines)
        self.assertIn("KL|Alaska|AK|NA|9.0|01|01|64.00N|150.00W|6", lines)

    def test_version_stamp_is_a_plain_date(self):
        with open(os.path.join(CTY, "ver.dat"), encoding="ascii") as f:
            self.assertRegex(f.read(), r"^\d{4}-\d{2}-\d{2}$")


class ConverterTest(unittest.TestCase):
    @unittest.skipUnless(HAVE_CTY and HAVE_CONFIG, "hamradio-files or trustedqsl is not installed")
    def test_committed_files_are_the_converter_output(self):
        with open(make_ctyfiles.CTY_CSV, encoding="utf-8") as f:
            stamp = re.search(r"=VER(\d{4})(\d{2})(\d{2})", f.read())
        with open(os.path.join(CTY, "ver.dat"), encoding="ascii") as f:
            shipped = f.read()
        if stamp and "-".join(stamp.groups()) != shipped:
            self.skipTest("installed cty.csv is not the data of %s: rerun tools/ctyfiles/make_ctyfiles.py" % shipped)
        with tempfile.TemporaryDirectory() as out:
            make_ctyfiles.convert(make_ctyfiles.CTY_CSV, make_ctyfiles.CONFIG_XML, make_ctyfiles.MASTER_SCP,
                                  out, log=lambda _: None)
            for folder, sub in ((out, ""), (os.path.join(out, "ctyfiles"), "ctyfiles")):
                names = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
                for name in names:
                    self.assertTrue(filecmp.cmp(os.path.join(folder, name), os.path.join(SHARE, sub, name),
                                                shallow=False), os.path.join(sub, name))


if __name__ == "__main__":
    unittest.main()
