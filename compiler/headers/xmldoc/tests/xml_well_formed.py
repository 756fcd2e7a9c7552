#!/usr/bin/env python3
"""Reads each file named on the command line with Python's XML parsers (ElementTree, which
resolves namespace prefixes, and plain expat) and prints a line for each file either refuses;
exits 1 when there was one."""

import sys
import xml.etree.ElementTree as ElementTree
import xml.parsers.expat


def main():
    refused = 0
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        try:
            ElementTree.fromstring(data)
            parser = xml.parsers.expat.ParserCreate()
            parser.Parse(data, True)
        except Exception as e:  # every parser error names the file
            print(f"{path}: {e}")
            refused += 1
    print(f"read {len(sys.argv) - 1} files")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
