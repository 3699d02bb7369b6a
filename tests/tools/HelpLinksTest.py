#!/usr/bin/env python3
"""Every help page the program opens is shipped, with the section it jumps
to, and the links between the shipped pages lead somewhere."""

import html.parser
import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
HELP = os.path.join(ROOT, "share", "havrik", "help")
SOURCE_FOLDERS = ["app", "contest", "core", "data", "exchange", "logging", "platform", "preferences", "qsl",
                  "spots", "station", "statistics"]

# "h21.html#bh19" anywhere; other page names only where the line opens help.
NUMBERED = re.compile(r'"(?:help/)?(h\d+\.html)(?:#([\w-]+))?"')
NAMED = re.compile(r'"(?:help/)?([a-z_]+\.html)(?:#([\w-]+))?"')


def references():
    found = {}
    for folder in SOURCE_FOLDERS:
        for base, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h", ".ui")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        hits = NUMBERED.findall(line)
                        if "HelpDir" in line or "help/" in line or "OpenHelpPage" in line:
                            hits += NAMED.findall(line)
                        for page, anchor in hits:
                            where = "%s:%d" % (os.path.relpath(path, ROOT), number)
                            found.setdefault((page, anchor), where)
    return found


class TPageParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("id", "name"):
            if a.get(key):
                self.ids.add(a[key])
        if tag == "a" and a.get("href"):
            self.links.append(a["href"])


def parse(page):
    p = TPageParser()
    with open(os.path.join(HELP, page), encoding="utf-8") as f:
        p.feed(f.read())
    return p


class HelpLinksTest(unittest.TestCase):
    maxDiff = None

    def test_pages_the_program_opens_are_shipped_with_their_sections(self):
        refs = references()
        self.assertIn(("index.html", ""), refs)
        missing = []
        for (page, anchor), where in sorted(refs.items()):
            if not os.path.isfile(os.path.join(HELP, page)):
                missing.append("%s (%s)" % (page, where))
            elif anchor and anchor not in parse(page).ids:
                missing.append("%s#%s (%s)" % (page, anchor, where))
        self.assertEqual(missing, [])

    def test_links_between_the_pages_lead_somewhere(self):
        broken = []
        for page in sorted(os.listdir(HELP)):
            if not page.endswith(".html"):
                continue
            for href in parse(page).links:
                if re.match(r"^[a-z]+:", href):
                    continue  # addresses outside the help
                target, _, anchor = href.partition("#")
                target = target or page
                if not os.path.isfile(os.path.join(HELP, target)):
                    broken.append("%s -> %s" % (page, href))
                elif anchor and anchor not in parse(target).ids:
                    broken.append("%s -> %s" % (page, href))
        self.assertEqual(broken, [])


if __name__ == "__main__":
    unittest.main()
