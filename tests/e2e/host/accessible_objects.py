#!/usr/bin/python3
"""Prints the accessible objects of the program with the given process id, as screen
readers see them over AT-SPI: one line each, tab-separated: role, name, description and
the box on the screen (x y width height, or "-")."""
import sys

import pyatspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    try:
        role, name, description = node.getRoleName(), node.name, node.description
        count = node.childCount
    except Exception:
        return
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        where = f"{box.x} {box.y} {box.width} {box.height}"
    except Exception:
        where = "-"
    print(f"{role}\t{clean(name)}\t{clean(description)}\t{where}")
    for i in range(count):
        walk(node.getChildAtIndex(i), depth + 1)


def main():
    pid = int(sys.argv[1])
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app)
        except Exception:
            continue


main()
