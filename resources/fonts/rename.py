#!/usr/bin/python3
"""Makes the graph fonts from the Liberation Sans 2 files of Debian's
fonts-liberation2 package: the same glyphs, metrics and hinting under the
family name "Stelk Sans".

The family needs a name of its own for two reasons. A machine may hold
Liberation Sans 1 or 2 under the same family name, and the program must
never draw its graphs with the machine's copy instead of its own. And the
SIL Open Font License forbids a modified version to use the Reserved Font
Names ("Liberation", and "Arimo" of the glyphs' origin).

Only the name table changes: the family, full, unique and PostScript names
become Stelk Sans, the trademark notice of the Liberation name is dropped
(the files no longer bear it). The copyright notices, the licence entries
and the description stay. Every other table is copied byte for byte.

Run from anywhere with the python3-fonttools package installed:
    /usr/bin/python3 resources/fonts/rename.py [source folder]
The program does not run this; its output is in the repository.
"""
import os
import sys

from fontTools.ttLib import TTFont

SOURCE = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/liberation2"
HERE = os.path.dirname(os.path.abspath(__file__))
STYLES = ["Regular", "Bold", "Italic", "BoldItalic"]
RESERVED = ("Liberation", "Arimo")

FAMILY, POSTSCRIPT = "Stelk Sans", "StelkSans"
NAMES_OF_THE_FONT = (1, 3, 4, 6, 16, 18, 21)  # family, unique, full, PostScript, typographic ones
TRADEMARK = 7


def rename(style):
    # Timestamps and bounding boxes as they were: only the name table is
    # compiled anew, the other tables are written as read.
    font = TTFont(os.path.join(SOURCE, f"LiberationSans-{style}.ttf"), recalcBBoxes=False, recalcTimestamp=False)
    table = font["name"]
    version = table.getDebugName(5).removeprefix("Version ")
    subfamily = table.getDebugName(2)
    table.names = [r for r in table.names if r.nameID != TRADEMARK]
    for record in table.names:
        if record.nameID not in NAMES_OF_THE_FONT:
            continue
        if record.nameID == 3:
            text = f"{FAMILY} {subfamily} {version}"
        else:
            text = record.toUnicode().replace("Liberation Sans", FAMILY).replace("LiberationSans", POSTSCRIPT)
        for reserved in RESERVED:
            if reserved in text:
                sys.exit(f"{style}: name {record.nameID} still holds {reserved}: {text!r}")
        record.string = text
    out = os.path.join(HERE, f"{POSTSCRIPT}-{style}.ttf")
    font.save(out)
    print(out, table.getDebugName(1), "/", table.getDebugName(4), "/", table.getDebugName(6))


for s in STYLES:
    rename(s)
