#!/usr/bin/env python3
"""Writes the list of the compiled-in Helmholtz fluids into README.md, between
the lines "<!-- helmholtz fluids begin -->" and "<!-- helmholtz fluids end -->".

    tools/generate_readme_fluid_list.py [--check]

The names are the fluidName of every generated coefficient file
(src/vlefluid/helmholtz/generated/fluids/VLEFluid_*.json), in byte order as
the database holds them. With --check nothing is written and the exit status
is 1 when the README's list differs.
"""
import argparse
import glob
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
FLUIDS = os.path.join(ROOT, "src", "vlefluid", "helmholtz", "generated", "fluids")
BEGIN = "<!-- helmholtz fluids begin -->"
END = "<!-- helmholtz fluids end -->"


def names():
    found = []
    for path in glob.glob(os.path.join(FLUIDS, "VLEFluid_*.json")):
        with open(path, encoding="utf-8") as f:
            found.append(json.load(f)["fluidName"])
    return sorted(found, key=lambda n: n.encode())


def block(fluids, width=78):
    lines, line = [], ""
    for i, name in enumerate(fluids):
        item = "`%s`%s" % (name, "," if i + 1 < len(fluids) else ".")
        if line and len(line) + 1 + len(item) > width:
            lines.append(line)
            line = item
        else:
            line = item if not line else line + " " + item
    if line:
        lines.append(line)
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start, stop = text.find(BEGIN), text.find(END)
    if start < 0 or stop < start:
        sys.exit("README.md has no fluid list markers")
    updated = text[: start + len(BEGIN)] + "\n" + block(names()) + "\n" + text[stop:]
    if args.check:
        sys.exit(0 if updated == text else 1)
    if updated != text:
        tmp = README + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(updated)
        os.replace(tmp, README)


if __name__ == "__main__":
    main()
