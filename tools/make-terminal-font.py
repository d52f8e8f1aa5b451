#!/usr/bin/python3
"""Builds resources/fonts/TerminalMono.ttc, the terminal view's four-face TrueType collection
(Regular, Bold, Oblique, Bold Oblique, in that order) from Debian's DejaVu Sans Mono
(package fonts-dejavu-core). The faces are bundled unchanged; their timestamps are kept so that
the output is the same on every machine with the same package version.

Usage: tools/make-terminal-font.py [output.ttc]

A file named on the command line is only made new, never written over.
"""
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

SOURCE_FOLDER = "/usr/share/fonts/truetype/dejavu"
FACES = ["DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
         "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    given = len(sys.argv) > 1
    target = sys.argv[1] if given else os.path.join(
        here, "..", "resources", "fonts", "TerminalMono.ttc")

    collection = TTCollection()
    collection.fonts = [TTFont(os.path.join(SOURCE_FOLDER, face), recalcTimestamp=False)
                        for face in FACES]
    try:
        with open(target, "xb" if given else "wb") as f:
            collection.save(f, shareTables=True)
    except FileExistsError:
        sys.exit("%s exists; nothing was written" % target)

    check = TTCollection(target)
    for font in check.fonts:
        name = font["name"]
        print(name.getDebugName(1), "/", name.getDebugName(2))


if __name__ == "__main__":
    main()
