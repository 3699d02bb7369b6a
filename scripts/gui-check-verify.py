#!/usr/bin/env python3
"""Checks the logs a scripts/gui-check run left behind.

Reads the SQLite log files read-only and the ADIF files with a small reader of
its own, so nothing of the program is trusted to check the program. Exits 1
with one line per fault found.
"""
import argparse
import glob
import json
import os
import re
import sqlite3
import sys

TAG = re.compile(r"<([A-Za-z0-9_]+)(?::(\d+)(?::[A-Za-z])?)?>")

# ADIF tags of the export and the log column each one fills.
COLUMNS = {
    "QSO_DATE": "qsodate", "TIME_ON": "time_on", "TIME_OFF": "time_off", "CALL": "callsign",
    "MODE": "mode", "FREQ": "freq", "BAND": "band", "RST_SENT": "rst_s", "RST_RCVD": "rst_r",
    "NAME": "name", "QTH": "qth", "QSL_SENT": "qsl_s", "QSL_RCVD": "qsl_r", "QSL_VIA": "qsl_via",
    "GRIDSQUARE": "loc", "MY_GRIDSQUARE": "my_loc", "IOTA": "iota", "TX_PWR": "pwr",
    "COMMENT": "remarks", "CQZ": "waz", "ITUZ": "itu", "STATE": "state", "CNTY": "county",
}


def read_adif(path):
    """The records of an ADIF file as dicts of upper-case tag names."""
    with open(path, "rb") as f:
        data = f.read().decode("utf-8", errors="replace")
    records, record, pos = [], {}, 0
    # A header is what stands before <EOH>, when there is one.
    m = re.search(r"<eoh>", data, re.IGNORECASE)
    if m:
        pos = m.end()
    while True:
        m = TAG.search(data, pos)
        if not m:
            break
        name = m.group(1).upper()
        if name == "EOR":
            records.append(record)
            record = {}
            pos = m.end()
            continue
        length = int(m.group(2) or 0)
        record[name] = data[m.end():m.end() + length]
        pos = m.end() + length
    return records


def rows(path):
    con = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    con.row_factory = sqlite3.Row
    try:
        qsos = [dict(r) for r in con.execute("SELECT * FROM havrik_main ORDER BY id_havrik_main")]
        bands = [(r["band"], float(r["b_begin"]), float(r["b_end"])) for r in con.execute("SELECT * FROM bands")]
    finally:
        con.close()
    return qsos, bands


def adif_date(v):
    return "%s-%s-%s" % (v[0:4], v[4:6], v[6:8]) if re.fullmatch(r"\d{8}", v or "") else v


def adif_time(v):
    return "%s:%s" % (v[0:2], v[2:4]) if re.fullmatch(r"\d{4}(\d\d)?", v or "") else v


def key(call, date, time, band, mode):
    return (call.upper(), date, time, band.upper(), mode.upper())


def row_key(r):
    return key(r["callsign"], r["qsodate"], r["time_on"], r["band"], r["mode"])


def record_key(rec):
    return key(rec.get("CALL", ""), adif_date(rec.get("QSO_DATE", "")), adif_time(rec.get("TIME_ON", "")),
               rec.get("BAND", ""), rec.get("MODE", ""))


def text(v):
    """A log value as the text an export writes and a compare can use."""
    if v is None:
        return ""
    if isinstance(v, float):
        return ("%.4f" % v).rstrip("0").rstrip(".")
    return str(v)


def band_of(freq, bands):
    for name, begin, end in bands:
        if begin <= freq <= end:
            return name
    return ""


def refusal(rec, bands):
    """The error text the import refuses a record with, or None: a
    frequency (MHz) that lies in no band of the log's band table."""
    freq = rec.get("FREQ", "")
    if freq and not band_of(float(freq), bands):
        return "Wrong frequency:" + freq
    return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--log", required=True, help="the log the QSOs were entered into and imported into")
    p.add_argument("--stored", help="only print how many records of this ADIF file the log would take")
    p.add_argument("--reimported", help="the log the export was imported into")
    p.add_argument("--export", help="the exported ADIF file")
    p.add_argument("--errors-dir", help="where the import writes its error files")
    p.add_argument("--entered", help="JSON list of the QSOs typed into the QSO window")
    p.add_argument("imports", nargs="*", help="the ADIF files imported, in order")
    a = p.parse_args()
    if a.stored:
        _, bands = rows(a.log)
        print(sum(1 for rec in read_adif(a.stored) if refusal(rec, bands) is None))
        return 0

    faults = []
    log, bands = rows(a.log)
    found = {}
    for r in log:
        found.setdefault(row_key(r), []).append(r)

    print("gui-check: %d QSOs in %s" % (len(log), os.path.basename(a.log)))
    expected = 0

    # The QSOs typed in: call, band, mode and reports as typed, the date and
    # time of the moment they were typed (the window fills them in).
    for q in json.loads(a.entered):
        expected += 1
        hits = [r for r in log if r["callsign"] == q["call"]]
        if len(hits) != 1:
            faults.append("entered QSO %s is %d times in the log" % (q["call"], len(hits)))
            continue
        r = hits[0]
        stamp = r["qsodate"] + " " + r["time_on"]
        if not (q["from"] <= stamp <= q["to"]):
            faults.append("entered QSO %s has date/time %s, typed between %s and %s" % (q["call"], stamp, q["from"], q["to"]))
        for field, column in (("band", "band"), ("mode", "mode"), ("rst_s", "rst_s"), ("rst_r", "rst_r"), ("name", "name")):
            if text(r[column]) != q[field]:
                faults.append("entered QSO %s: %s is %r, typed %r" % (q["call"], column, text(r[column]), q[field]))
        if abs(float(r["freq"]) - float(q["freq"])) > 1e-6:
            faults.append("entered QSO %s: freq is %s, typed %s" % (q["call"], text(r["freq"]), q["freq"]))
        print("  entered  %-10s %s %s %-5s %-5s" % (r["callsign"], r["qsodate"], r["time_on"], r["band"], r["mode"]))

    # Every record of the imported files is in the log, unless its frequency
    # lies in no band of the log's band table: then the import refuses it and
    # says so in its error file.
    error_text = ""
    for path in sorted(glob.glob(os.path.join(a.errors_dir, "errors_*.adi"))):
        with open(path, "rb") as f:
            error_text += f.read().decode("utf-8", errors="replace")
    for path in a.imports:
        for rec in read_adif(path):
            k = record_key(rec)
            wanted = refusal(rec, bands)
            if wanted:
                if wanted in error_text and k not in found:
                    print("  refused  %-10s %s %s %-5s %-5s (%s, reported in the error file)" % (k[0], k[1], k[2], k[3], k[4], wanted))
                else:
                    faults.append("%s: %s is not refused with \"%s\"" % (os.path.basename(path), k[0], wanted))
                continue
            expected += 1
            if k not in found:
                faults.append("%s: QSO %s %s %s %s %s is not in the log" % ((os.path.basename(path),) + k))
            else:
                print("  imported %-10s %s %s %-5s %-5s from %s" % (k[0], k[1], k[2], k[3], k[4], os.path.basename(path)))
    if len(log) != expected:
        faults.append("the log holds %d QSOs, %d were entered or imported" % (len(log), expected))

    # The export holds every QSO of the log, with its call, date, time,
    # band, mode and frequency.
    exported = read_adif(a.export)
    print("gui-check: %d records in %s" % (len(exported), os.path.basename(a.export)))
    if sorted(record_key(rec) for rec in exported) != sorted(row_key(r) for r in log):
        faults.append("the export's call/date/time/band/mode differ from the log's")
    for rec in exported:
        hits = found.get(record_key(rec), [])
        if not any(abs(float(r["freq"]) - float(rec.get("FREQ", "nan"))) < 1e-6 for r in hits):
            faults.append("export: %s has FREQ %s, not the log's" % (rec.get("CALL"), rec.get("FREQ")))

    # The log made from the export equals the exported log in every column
    # the export carries.
    tags = sorted({t for rec in exported for t in rec if t in COLUMNS})
    columns = [COLUMNS[t] for t in tags]
    again, _ = rows(a.reimported)
    print("gui-check: %d QSOs in %s, compared on %s" % (len(again), os.path.basename(a.reimported), ", ".join(columns)))
    before = sorted(tuple(text(r[c]) for c in columns) for r in log)
    after = sorted(tuple(text(r[c]) for c in columns) for r in again)
    if before != after:
        for row in sorted(set(before) ^ set(after)):
            side = "only in the exported log" if row in before else "only in the re-imported log"
            faults.append("%s: %s" % (side, dict(zip(columns, row))))
        if set(before) == set(after):
            faults.append("the re-imported log holds the same QSOs a different number of times")

    for fault in faults:
        print("gui-check: FAULT: " + fault)
    if faults:
        return 1
    print("gui-check: every entered and imported QSO is in the log, the export and the re-imported log")
    return 0


if __name__ == "__main__":
    sys.exit(main())
