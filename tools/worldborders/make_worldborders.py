#!/usr/bin/env python3
"""Writes share/havrik/world_borders.txt, the coastlines and country borders
the program draws its world maps from, out of the TopoJSON of world-atlas."""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_SRC = os.path.join(ROOT, "build", "_deps", "world-atlas", "countries-50m.json")
DEFAULT_OUT = os.path.join(ROOT, "share", "havrik", "world_borders.txt")

# Points closer than this (hundredths of a degree) to the last kept one are
# dropped: a tenth of a degree is finer than any map the program draws.
MIN_STEP = 10


def decode_arcs(topo):
    sx, sy = topo["transform"]["scale"]
    tx, ty = topo["transform"]["translate"]
    arcs = []
    for arc in topo["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            lon = round((x * sx + tx) * 100)
            lat = round((y * sy + ty) * 100)
            points.append((max(-18000, min(18000, lon)), max(-9000, min(9000, lat))))
        arcs.append(points)
    return arcs


def thin(points):
    if len(points) <= 2:
        return points
    kept = [points[0]]
    for p in points[1:-1]:
        last = kept[-1]
        if abs(p[0] - last[0]) >= MIN_STEP or abs(p[1] - last[1]) >= MIN_STEP:
            kept.append(p)
    kept.append(points[-1])
    return kept


def land_rings(topo):
    rings = []
    for geom in topo["objects"]["land"]["geometries"]:
        if geom["type"] == "Polygon":
            polygons = [geom["arcs"]]
        elif geom["type"] == "MultiPolygon":
            polygons = geom["arcs"]
        else:
            continue
        for polygon in polygons:
            rings.extend(polygon)
    return rings


def arc_line(points):
    out = [f"{points[0][0]} {points[0][1]}"]
    for a, b in zip(points, points[1:]):
        out.append(f"{b[0] - a[0]} {b[1] - a[1]}")
    return " ".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--src", default=DEFAULT_SRC, help="countries-50m.json of world-atlas 2.0.2")
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()
    if not os.path.exists(args.src):
        sys.exit(f"make_worldborders: {args.src} is missing (scripts/setup fetches it)")
    with open(args.src, encoding="utf-8") as f:
        topo = json.load(f)
    arcs = [thin(a) for a in decode_arcs(topo)]
    rings = land_rings(topo)
    lines = [
        "# World borders: coastlines and country borders of Natural Earth 1:50m",
        "# (public domain), from the npm package world-atlas 2.0.2, written by",
        "# tools/worldborders/make_worldborders.py. Hundredths of a degree.",
        "# A n: n arcs follow, one a line: lon lat, then each next point as a difference.",
        "# L n: n land rings follow, one a line: arc numbers, -1-k for arc k reversed.",
        f"A {len(arcs)}",
    ]
    lines += [arc_line(a) for a in arcs]
    lines.append(f"L {len(rings)}")
    lines += [" ".join(str(i) for i in ring) for ring in rings]
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    points = sum(len(a) for a in arcs)
    print(f"make_worldborders: {len(arcs)} arcs, {points} points, {len(rings)} land rings -> {args.out}")


if __name__ == "__main__":
    main()
