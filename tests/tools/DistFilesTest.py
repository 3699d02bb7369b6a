#!/usr/bin/env python3
"""The files that describe the program to the desktop and the package agree
with the program: the metainfo's releases are the changelog's versions with
the program's version the newest, the manual page names every option of
--help, and the desktop entry, metainfo and icons name one another."""

import os
import re
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DIST = os.path.join(ROOT, "dist")
APP_ID = "org.havrik.Havrik"


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding="utf-8") as f:
        return f.read()


def metainfo():
    return ET.parse(os.path.join(DIST, APP_ID + ".metainfo.xml")).getroot()


class TDistFilesTest(unittest.TestCase):
    def test_releases_follow_the_changelog_and_the_program_version(self):
        changelog = re.findall(r"<h2>HAVRIK ([\d.]+)</h2>", read("share", "havrik", "changelog.html"))
        releases = [r.get("version") for r in metainfo().iter("release")]
        self.assertTrue(changelog)
        self.assertEqual(releases, changelog)
        for r in metainfo().iter("release"):
            self.assertRegex(r.get("date") or "", r"^\d{4}-\d\d-\d\d$", r.get("version"))
        project = re.search(r"project\(havrik VERSION ([\d.]+)", read("CMakeLists.txt")).group(1)
        version_h = read("core", "Version.h")
        program = re.search(r'cProgramVersion\[\] = "([\d.]+)', version_h).group(1)
        date = re.search(r'cBuildDate\[\] = "([\d-]+)"', version_h).group(1)
        self.assertEqual(releases[0], project)
        self.assertEqual(releases[0], program)
        self.assertEqual(metainfo().find("releases/release").get("date"), date)

    def test_the_manual_page_names_every_option_of_help(self):
        source = read("app", "CommandLine.cpp")
        help_text = source[source.index("QString HelpText()"):]
        help_text = help_text[:help_text.index("};")]
        options = set(re.findall(r'"\s*(-\w)\s', help_text)) | set(re.findall(r"(--\w+)", help_text))
        self.assertGreaterEqual(len(options), 6, options)
        page = read("dist", "havrik.1").replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
        page = page.replace("\\fI", "")
        for option in sorted(options):
            self.assertTrue(option in page, "the manual page lacks " + option)
        version = re.search(r"project\(havrik VERSION ([\d.]+)", read("CMakeLists.txt")).group(1)
        self.assertIn('"HAVRIK %s"' % version, page.splitlines()[0])

    def test_desktop_entry_metainfo_and_icons_name_one_another(self):
        entry = read("dist", APP_ID + ".desktop")
        self.assertIn("\nIcon=%s\n" % APP_ID, entry)
        self.assertIn("\nExec=havrik\n", entry)
        self.assertIn("\nCategories=HamRadio;Network;Utility;\n", entry)
        root = metainfo()
        self.assertEqual(root.find("id").text, APP_ID)
        self.assertEqual(root.find("launchable").text, APP_ID + ".desktop")
        self.assertEqual(root.find("project_license").text, "GPL-3.0-or-later")
        self.assertTrue(os.path.isfile(os.path.join(DIST, "icons", "havrik.svg")))
        install = read("cmake", "Install.cmake")
        for size in re.search(r"foreach\(size ([\d ]+)\)", install).group(1).split():
            png = os.path.join(DIST, "icons", "havrik-%s.png" % size)
            with open(png, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", png)
            width = int.from_bytes(head[16:20], "big")
            self.assertEqual(width, int(size), png)


if __name__ == "__main__":
    unittest.main()
