#!/usr/bin/env python3
"""Fails when a library folder includes a header of a folder above it.

The folders, bottom to top: platform, base, schema, cloud/client, data, cloud/sync, dialogs,
reports, views, app. service sits beside data: it may use platform, base, schema and
cloud/client, and nothing includes it. No library includes tests/ or bench/, and every quoted
include of a file of this tree names its folder from the repository root.

Usage: check_layers.py [repository root]   (exit code 1 and one line per fault)
"""
import os
import re
import sys

ORDER = ["platform", "base", "schema", "cloud/client", "data", "cloud/sync",
         "dialogs", "reports", "views", "app"]
SERVICE_MAY_USE = {"platform", "base", "schema", "cloud/client", "service"}
LIBRARIES = ORDER + ["service"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    """The library folder a repository-relative path lies in, or None."""
    best = None
    for lib in LIBRARIES:
        if path == lib or path.startswith(lib + "/"):
            if best is None or len(lib) > len(best):
                best = lib
    return best


def allowed(source, target):
    if target == source:
        return True
    if source == "service":
        return target in SERVICE_MAY_USE
    if target == "service" or target not in ORDER:
        return False
    return ORDER.index(target) < ORDER.index(source)


def check(root):
    faults = []
    basenames = {}
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames
                       if not d.startswith(".") and not (rel_dir == "." and d.startswith("build"))]
        for name in filenames:
            if name.endswith((".h", ".hpp", ".cpp", ".cc")):
                rel = os.path.normpath(os.path.join(rel_dir, name))
                files.append(rel)
                basenames.setdefault(name, []).append(rel)
    for rel in sorted(files):
        source = folder_of(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                if "/" not in name:
                    if name in basenames:
                        faults.append(f"{rel}:{number}: include \"{name}\" does not name its folder "
                                      f"(\"{basenames[name][0]}\")")
                    continue
                if source is None:
                    continue
                top = name.split("/", 1)[0]
                if top in ("tests", "bench"):
                    faults.append(f"{rel}:{number}: library folder {source}/ includes \"{name}\" "
                                  f"of {top}/")
                    continue
                target = folder_of(name)
                if target is None:
                    continue
                if not allowed(source, target):
                    faults.append(f"{rel}:{number}: {source}/ must not include \"{name}\": "
                                  f"{target}/ is not below {source}/")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
