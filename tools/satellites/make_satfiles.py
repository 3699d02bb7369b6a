#!/usr/bin/env python3
"""Builds HAVRIK's shipped satellite and propagation-mode lists.

Source: config.xml of the Debian package trustedqsl (its <satellites> and
<propmodes> sections). Writes share/havrik/ctyfiles/sat_name.tab and
prop_mode.tab, one "short name|description" line each, in the order of
config.xml; the start-up copies them into the user's home folder.
Only the Python standard library is used.
"""

import argparse
import os
import sys
import tempfile
import xml.etree.ElementTree as ET

CONFIG_XML = "/usr/share/TrustedQSL/config.xml"


class ConversionError(Exception):
    pass


def entries(root, section, item):
    """(name, description) of every item of a section, in file order."""
    found = root.find(".//" + section)
    if found is None:
        raise ConversionError("config.xml has no <%s> section" % section)
    out, seen = [], set()
    for e in found.findall(item):
        name = (e.get("name") or "").strip()
        # The line format has no escape: a bar or a line break would split it.
        text = " ".join((e.text or "").split())
        if not name or "|" in name or " " in name:
            raise ConversionError("<%s> with an unusable name %r" % (item, name))
        if "|" in text:
            raise ConversionError("<%s name=%r> has a '|' in its description" % (item, name))
        if name in seen:
            raise ConversionError("<%s name=%r> appears twice" % (item, name))
        seen.add(name)
        out.append((name, text))
    if not out:
        raise ConversionError("config.xml lists no <%s>" % item)
    return out


def lines_of(pairs):
    return ["%s|%s" % p for p in pairs]


def write_text(path, lines):
    text = "".join(line + "\n" for line in lines)
    folder = os.path.dirname(path)
    fd, tmp = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".part", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def convert(config_xml, out_dir, log=print):
    root = ET.parse(config_xml).getroot()
    satellites = lines_of(entries(root, "satellites", "satellite"))
    propmodes = lines_of(entries(root, "propmodes", "propmode"))
    cty_dir = os.path.join(out_dir, "ctyfiles")
    os.makedirs(cty_dir, exist_ok=True)
    write_text(os.path.join(cty_dir, "sat_name.tab"), satellites)
    write_text(os.path.join(cty_dir, "prop_mode.tab"), propmodes)
    log("sat_name.tab: %d satellites, prop_mode.tab: %d propagation modes" % (len(satellites), len(propmodes)))


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", default=CONFIG_XML, help="config.xml of trustedqsl")
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "share", "havrik")),
                        help="share folder to write (default: the repository's share/havrik)")
    args = parser.parse_args(argv)
    if not os.path.exists(args.config):
        print("%s is missing: install the Debian package trustedqsl" % args.config, file=sys.stderr)
        return 2
    try:
        convert(args.config, args.out)
    except (ConversionError, ET.ParseError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
