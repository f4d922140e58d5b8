#!/usr/bin/env python3
"""Checks the include graph of src/: no window outside src/app reaches the main window's header (they use
app/mainwindowinterface.h), and no units of different folders include each other, directly or round a circle.
Units of one folder may use each other (the data layer's connections and statement helpers do).

A unit is a header with its sources: x.h, x.cpp and the x_<part>.cpp files that have no header of their own.
Prints each offence and exits 1 when there is any."""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Only the start-up and the main window's own files may include it.
MAIN_WINDOW_HEADER = "app/addr.h"
MAY_INCLUDE_MAIN_WINDOW = re.compile(r"^app/(addr(_\w+)?\.(h|cpp)|programstart\.cpp)$")


def files(src):
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(root, name)
                yield os.path.relpath(path, src).replace(os.sep, "/")


def unit_of(rel, all_files):
    stem = rel.rsplit(".", 1)[0]
    folder, _, leaf = stem.rpartition("/")
    if rel.endswith(".cpp") and stem + ".h" not in all_files and "_" in leaf:
        owner = (folder + "/" if folder else "") + leaf.split("_", 1)[0]
        if owner + ".h" in all_files:
            return owner
    return stem


def circles(graph):
    """The strongly connected parts of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len({u.rpartition("/")[0] for u in part}) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    all_files = set(files(src))
    graph, offences = {}, []
    for rel in sorted(all_files):
        with open(os.path.join(src, rel), encoding="utf-8") as f:
            included = INCLUDE.findall(f.read())
        unit = unit_of(rel, all_files)
        for inc in included:
            if inc == MAIN_WINDOW_HEADER and not MAY_INCLUDE_MAIN_WINDOW.match(rel):
                offences.append(f"{rel} includes {inc}: use app/mainwindowinterface.h")
            if inc in all_files:
                target = unit_of(inc, all_files)
                if target != unit:
                    graph.setdefault(unit, set()).add(target)
    for part in circles(graph):
        offences.append("include circle: " + " -> ".join(part))
    for line in offences:
        print(line)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
