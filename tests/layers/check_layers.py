#!/usr/bin/env python3
"""Every #include of the project's own headers points down the layer order (or sideways inside
a layer), and Qt appears only where the toolkit belongs. Usage: check_layers.py SOURCE_DIR"""
import os
import re
import sys

# Layers, lowest first. The image store and entry record (mview/store) belong to the model; the
# multi-bitmap container (model/container) to the I/O layer, which it calls and which calls it.
LAYERS = [
    ("platform", ["platform/"]),
    ("model", ["mview/store/", "model/"]),
    ("codecs", ["codecs/"]),
    ("io", ["model/container/", "io/"]),
    ("view core", ["mview/"]),
    ("tool", ["cli/"]),
    ("toolkit", ["mview/qt/", "pack/", "app/"]),
]
QT_ALLOWED = ("mview/qt/", "pack/", "app/")
# The command-line tool stands beside the view: it may use io and below, nothing of the view.
SIDEWAYS_FORBIDDEN = {("tool", "view core"), ("view core", "tool")}


def layer_of(path):
    # The longest matching prefix decides (mview/store/ before mview/, model/container/ before model/).
    best = None
    for rank, (name, prefixes) in enumerate(LAYERS):
        for p in prefixes:
            if path.startswith(p) and (best is None or len(p) > best[2]):
                best = (rank, name, len(p))
    return best


def main():
    src = sys.argv[1]
    include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
    problems = []
    for top in ("platform", "model", "codecs", "io", "mview", "cli", "pack", "app"):
        for root, _, files in os.walk(os.path.join(src, top)):
            for f in files:
                if not f.endswith((".h", ".cpp", ".hpp")):
                    continue
                rel = os.path.relpath(os.path.join(root, f), src)
                me = layer_of(rel)
                with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as fh:
                    for n, line in enumerate(fh, 1):
                        m = include.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        if kind == "<" and re.match(r"Q[A-Za-z]+(/|$)|qt", target) and not rel.startswith(QT_ALLOWED):
                            problems.append(f"{rel}:{n}: Qt header <{target}> outside the toolkit layers")
                        if kind != '"':
                            continue
                        them = layer_of(target)
                        if them is None or me is None:
                            continue
                        if them[0] > me[0] or (me[1], them[1]) in SIDEWAYS_FORBIDDEN:
                            problems.append(f"{rel}:{n}: {me[1]} includes {target} ({them[1]})")
    for p in problems:
        print(p)
    print(f"{len(problems)} include(s) against the layer order")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
