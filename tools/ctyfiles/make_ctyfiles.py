#!/usr/bin/env python3
"""Builds HAVRIK's shipped country files from Debian data.

Sources: cty.csv and MASTER.SCP of the Debian package hamradio-files,
config.xml of the Debian package trustedqsl, and the small tables in
history_tables.py. Writes share/havrik/ctyfiles/ and the files that go to
the user's home folder (MASTER.SCP, lotw1.txt, eqsl.txt) into share/havrik/.

Country-table line: marks|name|cont|utc|lat|long|itu|waz|adif|extra|validity
- marks: patterns separated by blanks, at most 255 characters a line;
- lat/long: degrees with a hemisphere letter ("52.00N", "1.00W");
- utc: hours behind UTC (local time = UTC - value), as cty.csv has it;
- validity: empty (always valid) or "yyyy/mm/dd-yyyy/mm/dd=adif".

Country.tab has exactly one line per current entity, its prefix first;
CountryDel.tab one line per deleted entity; everything else (prefixes that
do not fit, zone overrides, exact calls, sub-areas) goes to CallResolution.tbl.
Only the Python standard library is used.
"""

import argparse
import csv
import datetime
import os
import re
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_tables  # noqa: E402

CTY_CSV = "/usr/share/hamradio-files/cty.csv"
MASTER_SCP = "/usr/share/hamradio-files/MASTER.SCP"
CONFIG_XML = "/usr/share/TrustedQSL/config.xml"

MARKS_LIMIT = 255  # the reader cuts a marks text here
MARK_LIMIT = 40    # and every mark here
DATA_LIMIT = 250   # only this much of a data text counts
DXCC_START = "1945-11-15"  # entities valid from here need no start date
MARITIME_LINE = "?|Maritime or aeronautical mobile, no DXCC|||||||0||"

# One cty.csv prefix token: "=" for an exact call, the text, then overrides
# (cq) [itu] <lat/long> {continent} ~utc~.
TOKEN_RE = re.compile(r"^(=?)([^(\[<{~]+)(.*)$")
OVERRIDE_RE = re.compile(r"\((\d+)\)|\[(\d+)\]|<([-\d.]+)/([-\d.]+)>|\{(\w+)\}|~([-\d.]+)~")


class ConversionError(Exception):
    pass


def hemisphere(value, positive, negative):
    """A decimal text as degrees with a hemisphere letter."""
    text = value.strip()
    if text.startswith("-"):
        return text[1:] + negative
    if text.startswith("+"):
        text = text[1:]
    return text + positive


def lat_text(north):
    return hemisphere(north, "N", "S")


def long_text_west_positive(west):
    """cty.csv counts longitude west positive."""
    text = west.strip()
    if text.startswith("-"):
        return text[1:] + "E"
    if float(text) == 0.0:
        return text + "E"
    return text + "W"


def degrees(value, positive, negative):
    return "%.2f%s" % (abs(value), positive if value >= 0 else negative)


def zone(text):
    return "%02d" % int(text)


def slash_date(iso):
    return iso.replace("-", "/")


class Entity:
    """One entity's base data and its marks, as cty.csv gives them."""

    def __init__(self, row):
        (self.primary, self.name, adif, self.cont, self.cq, self.itu, self.lat,
         self.long, self.utc, prefixes) = row
        self.adif = int(adif)
        self.star = self.primary.startswith("*")
        self.tokens = prefixes.strip().rstrip(";").split()

    def fields(self):
        return {
            "name": self.name, "cont": self.cont, "utc": self.utc.strip(),
            "lat": lat_text(self.lat), "long": long_text_west_positive(self.long),
            "itu": zone(self.itu), "waz": zone(self.cq),
        }


def data_text(f, adif, validity):
    return "|".join([f["name"], f["cont"], f["utc"], f["lat"], f["long"], f["itu"], f["waz"],
                     str(adif), "", validity])


def apply_overrides(fields, overrides):
    f = dict(fields)
    rest = OVERRIDE_RE.sub("", overrides)
    if rest:
        raise ConversionError("unknown override %r" % overrides)
    for m in OVERRIDE_RE.finditer(overrides):
        cq, itu, lat, lon, cont, utc = m.groups()
        if cq:
            f["waz"] = zone(cq)
        if itu:
            f["itu"] = zone(itu)
        if lat:
            f["lat"] = lat_text(lat)
            f["long"] = long_text_west_positive(lon)
        if cont:
            f["cont"] = cont
        if utc:
            f["utc"] = utc
    return f


def pack_lines(marks, data):
    """Lines of at most MARKS_LIMIT characters of marks for one data text."""
    lines, current = [], ""
    for mark in marks:
        candidate = mark if not current else current + " " + mark
        if len(candidate) > MARKS_LIMIT:
            lines.append(current + "|" + data)
            current = mark
        else:
            current = candidate
    if current:
        lines.append(current + "|" + data)
    return lines


def read_config(path):
    root = ET.parse(path).getroot()
    entities = {}
    for e in root.iter("entity"):
        adif = int(e.get("arrlId"))
        if adif == 0:
            continue
        entities[adif] = {
            "name": (e.text or "").strip(),
            "deleted": e.get("deleted") == "1",
            "valid": e.get("valid", ""),
            "invalid": e.get("invalid", ""),
            "zones": [z.split(":") for z in e.get("zonemap", "").split(",") if z],
        }
    states = []
    for field in root.iter("field"):
        if field.get("Id") != "US_STATE":
            continue
        for enums in field.iter("enums"):
            adif = int(enums.get("dependency"))
            for enum in enums.iter("enum"):
                states.append({
                    "code": enum.get("value"), "name": (enum.text or "").strip(), "adif": adif,
                    "zones": [z.split(":") for z in enum.get("zonemap", "").split(",") if z],
                })
    return entities, states


def start_date(valid):
    """Start of a validity range: empty for the entities of the first list."""
    day = valid[:10]
    return "" if not day or day <= DXCC_START else slash_date(day)


def end_date(invalid):
    """Last valid day: the day before "invalid", or that day itself when the
    entity ended during it (part of the day still counted)."""
    day = datetime.date.fromisoformat(invalid[:10])
    if invalid[11:19] in ("", "00:00:00"):
        day -= datetime.timedelta(days=1)
    return day.strftime("%Y/%m/%d")


def validity(from_day, to_day, adif):
    if not from_day and not to_day:
        return ""
    return "%s-%s=%d" % (from_day or "1945/01/01", to_day or "2050/01/01", adif)


def title_case(name):
    name = re.sub(r"\s*\(DELETED\)\s*$", "", name)
    small = {"of", "and", "the"}

    def word(m):
        w = m.group(0).lower()
        return w if (w in small and m.start() > 0) else w[:1].upper() + w[1:]

    return re.sub(r"[A-Za-z']+", word, name)


def convert_current(entities_cty, config, report):
    """Lines of Country.tab and CallResolution.tbl."""
    by_adif = {}
    for e in entities_cty:
        if not e.star:
            if e.adif in by_adif:
                raise ConversionError("two cty.csv lines for ADIF %d" % e.adif)
            by_adif[e.adif] = e
    current = {a for a, c in config.items() if not c["deleted"]}
    if set(by_adif) != current:
        raise ConversionError("cty.csv and config.xml disagree on the current entities: %s"
                              % sorted(set(by_adif) ^ current))

    # Which entity each plain prefix of cty.csv belongs to, and which of
    # them are plain marks of an entity line (no override, no sub-area).
    owner, on_entity_line = {}, set()
    for e in entities_cty:
        for t in e.tokens:
            exact, body, overrides = TOKEN_RE.match(t).groups()
            if not exact:
                owner.setdefault(body, e.adif)
                if not overrides and not e.star:
                    on_entity_line.add(body)

    country_first, country_last, resolution = [], [], []
    version = None
    for e in entities_cty:
        parent = by_adif.get(e.adif)
        if parent is None:
            raise ConversionError("%s: ADIF %d has no entity line" % (e.primary, e.adif))
        base = e.fields()
        base["name"] = parent.name  # a sub-area counts for its entity
        cfg = config[e.adif]
        valid = validity(start_date(cfg["valid"]), "", e.adif)
        base_data = data_text(base, e.adif, valid)

        plain, groups = [], {}  # groups: data text -> marks, in first-seen order
        for t in e.tokens:
            m = TOKEN_RE.match(t)
            if not m:
                raise ConversionError("bad token %r" % t)
            exact, body, overrides = m.groups()
            if body.startswith("VER") and exact and re.fullmatch(r"VER\d{8}", body):
                version = body[3:]
                continue
            mark = exact + body
            if len(mark) > MARK_LIMIT:
                report.append("skipped overlong mark %s" % mark)
                continue
            if overrides:
                data = data_text(apply_overrides(base, overrides), e.adif, valid)
            else:
                data = base_data
            if data == base_data and not exact and not e.star:
                plain.append(mark)
            else:
                groups.setdefault(data, []).append(mark)

        if not e.star:
            designation = e.primary
            if designation in plain:
                plain.remove(designation)
            elif owner.get(designation) == e.adif:
                # Its plain mark would hide the override cty.csv gives it.
                raise ConversionError("%s: prefix has zone overrides of its own" % designation)
            elif not re.search("[a-z]", designation):
                report.append("%s (%s): prefix is not in its cty.csv list, now a mark of its own%s"
                              % (designation, e.name, ", after ADIF %d's equal mark" % owner[designation]
                                 if designation in owner else ""))
            marks = [designation]
            rest = []
            for mark in plain:
                if not rest and len(" ".join(marks + [mark])) <= MARKS_LIMIT:
                    marks.append(mark)
                else:
                    rest.append(mark)
            line = " ".join(marks) + "|" + base_data
            # A prefix that cty.csv gives to another entity as its own would
            # win the tie by coming first; such lines go last.
            taken = designation in owner and owner[designation] != e.adif
            if taken and designation not in on_entity_line:
                raise ConversionError("%s: prefix would hide the mark cty.csv gives ADIF %d"
                                      % (designation, owner[designation]))
            (country_last if taken else country_first).append(line)
            if rest:
                groups = {base_data: rest + groups.pop(base_data, []), **groups}
        for data, marks in groups.items():
            resolution.extend(pack_lines(marks, data))
    resolution.append(MARITIME_LINE)
    return country_first + country_last, resolution, version


def convert_deleted(config):
    lines = []
    for adif, cfg in sorted(config.items()):
        if not cfg["deleted"]:
            continue
        if adif not in history_tables.DELETED:
            raise ConversionError("deleted entity %d (%s) is missing in history_tables.DELETED"
                                  % (adif, cfg["name"]))
        row = history_tables.DELETED[adif]
        marks, cont, lat, lon, utc = row[:5]
        itu, cq = (row[5].split(":") if len(row) > 5 else cfg["zones"][0])
        f = {"name": title_case(cfg["name"]), "cont": cont, "utc": utc,
             "lat": degrees(lat, "N", "S"), "long": degrees(lon, "E", "W"),
             "itu": zone(itu), "waz": zone(cq)}
        valid = validity(start_date(cfg["valid"]) or "1945/01/01", end_date(cfg["invalid"]), adif)
        lines.append(marks + "|" + data_text(f, adif, valid))
    extra = set(history_tables.DELETED) - {a for a, c in config.items() if c["deleted"]}
    if extra:
        raise ConversionError("history_tables.DELETED lists entities that are not deleted: %s" % sorted(extra))
    return lines


def us_itu_zone(longitude, choices):
    """The ITU zone of a state's centre among config.xml's choices."""
    if len(choices) == 1:
        return choices[0]
    wanted = "06" if longitude < -110 else "07" if longitude < -90 else "08"
    return wanted if wanted in choices else choices[0]


def convert_states(states, entities_cty):
    prefixes = {e.adif: e.primary for e in entities_cty if not e.star}
    lines = []
    for s in states:
        if s["code"] not in history_tables.US_STATES:
            raise ConversionError("US state %s is missing in history_tables.US_STATES" % s["code"])
        lat, lon, utc = history_tables.US_STATES[s["code"]]
        cqs = sorted({cq for _, cq in s["zones"]})
        if len(cqs) != 1:
            raise ConversionError("US state %s has several CQ zones" % s["code"])
        itu = us_itu_zone(lon, sorted({i for i, _ in s["zones"]}))
        lines.append("|".join([prefixes[s["adif"]], s["name"], s["code"],
                               "OC" if s["adif"] == 110 else "NA", utc, zone(itu), zone(cqs[0]),
                               degrees(lat, "N", "S"), degrees(lon, "E", "W"), str(s["adif"])]))
    if len(lines) > 60:
        raise ConversionError("more than 60 US states")
    return lines


def write_text(path, lines, final_newline=True):
    text = "\n".join(lines) + ("\n" if lines and final_newline else "")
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


def copy_file(source, path):
    folder = os.path.dirname(path)
    fd, tmp = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".part", dir=folder)
    os.close(fd)
    try:
        shutil.copyfile(source, tmp)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def convert(cty_csv, config_xml, master_scp, out_dir, log=print):
    with open(cty_csv, newline="", encoding="utf-8") as f:
        rows = [r for r in csv.reader(f) if r]
    for r in rows:
        if len(r) != 10:
            raise ConversionError("cty.csv line with %d fields: %s" % (len(r), r[:2]))
    entities_cty = [Entity(r) for r in rows]
    config, states = read_config(config_xml)

    report = []
    country, resolution, version = convert_current(entities_cty, config, report)
    deleted = convert_deleted(config)
    us_states = convert_states(states, entities_cty)
    if version is None:
        stamp = datetime.date.fromtimestamp(os.path.getmtime(cty_csv))
    else:
        stamp = datetime.date(int(version[:4]), int(version[4:6]), int(version[6:]))

    cty_dir = os.path.join(out_dir, "ctyfiles")
    os.makedirs(cty_dir, exist_ok=True)
    write_text(os.path.join(cty_dir, "Country.tab"), country)
    write_text(os.path.join(cty_dir, "CallResolution.tbl"), resolution)
    write_text(os.path.join(cty_dir, "CountryDel.tab"), deleted)
    write_text(os.path.join(cty_dir, "us_states.tab"), us_states)
    write_text(os.path.join(cty_dir, "Exceptions.tab"), history_tables.IGNORED_SUFFIXES)
    write_text(os.path.join(cty_dir, "ver.dat"), [stamp.isoformat()], final_newline=False)
    # No public source for these; the download jobs replace them.
    for name in ("AreaQX4LM.tbl", "Ambiguous.tbl", "iota.tbl", "qslmgr.csv"):
        write_text(os.path.join(cty_dir, name), [])
    for name in ("lotw1.txt", "eqsl.txt"):
        write_text(os.path.join(out_dir, name), [])
    if master_scp and os.path.exists(master_scp):
        copy_file(master_scp, os.path.join(out_dir, "MASTER.SCP"))
    else:
        log("note: no MASTER.SCP at %s, none shipped" % master_scp)

    for line in report:
        log("note: " + line)
    log("Country.tab: %d entities, CallResolution.tbl: %d lines, CountryDel.tab: %d entities, "
        "us_states.tab: %d states, data of %s"
        % (len(country), len(resolution), len(deleted), len(us_states), stamp.isoformat()))


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cty", default=CTY_CSV, help="cty.csv of hamradio-files")
    parser.add_argument("--config", default=CONFIG_XML, help="config.xml of trustedqsl")
    parser.add_argument("--scp", default=MASTER_SCP, help="MASTER.SCP of hamradio-files")
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "share", "havrik")),
                        help="share folder to write (default: the repository's share/havrik)")
    args = parser.parse_args(argv)
    for path, package in ((args.cty, "hamradio-files"), (args.config, "trustedqsl")):
        if not os.path.exists(path):
            print("%s is missing: install the Debian package %s" % (path, package), file=sys.stderr)
            return 2
    try:
        convert(args.cty, args.config, args.scp, args.out)
    except ConversionError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
