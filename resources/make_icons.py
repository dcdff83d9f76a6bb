#!/usr/bin/env python3
"""Makes the module's 16x16, 16-colour .ico files from the pixel texts in icons/.

Each text has 16 rows of 16 characters: a hexadecimal digit picks a colour of
the standard 16-colour palette, "." leaves the pixel transparent. Run it after
changing a picture; the .ico files are kept in the tree beside the texts.
"""
import pathlib
import struct
import sys

PALETTE = [  # (red, green, blue) of the standard 16-colour palette
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def read_pixels(path):
    rows = [line for line in path.read_text().splitlines() if line and not line.startswith("#")]
    if len(rows) != 16 or any(len(row) != 16 for row in rows):
        sys.exit(f"{path}: need 16 rows of 16 pixels")
    for row in rows:
        for c in row:
            if c != "." and c not in "0123456789abcdef":
                sys.exit(f"{path}: bad pixel {c!r}")
    return rows


def make_ico(rows):
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        for x in range(0, 16, 2):
            hi = 0 if row[x] == "." else int(row[x], 16)
            lo = 0 if row[x + 1] == "." else int(row[x + 1], 16)
            colour.append(hi << 4 | lo)
        bits = 0
        for x, c in enumerate(row):
            if c == ".":
                bits |= 1 << (15 - x)
        mask += struct.pack(">H", bits) + b"\0\0"  # rows are padded to 32 bits
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 16, 16, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = pathlib.Path(__file__).resolve().parent
    for text in sorted((here / "icons").glob("icon*.txt")):
        ico = here / (text.stem + ".ico")
        ico.write_bytes(make_ico(read_pixels(text)))
        print(f"wrote {ico.name}")


if __name__ == "__main__":
    main()
