#!/usr/bin/env python3
"""Makes ludra.bmp, bitmap 1 of LUDRA.dll, from the pixel map ludra_bitmap.txt.

    make_bitmap.py ludra_bitmap.txt ludra.bmp            write the bitmap
    make_bitmap.py ludra_bitmap.txt ludra.bmp --check    fail if ludra.bmp is stale
    make_bitmap.py ludra_bitmap.txt --preview big.png    an enlarged PNG to look at

The bitmap is 16 x 16 pixels, 8 bits per pixel, with a palette of exactly
PALETTE_SIZE colours: the map's colours first, then distinct greys.
"""
import argparse
import struct
import sys
import zlib

SIZE = 16
PALETTE_SIZE = 108
PIXELS_PER_METRE = 2835  # 72 dots per inch


def parse_map(path):
    keys, colours, rows = [], [], []
    section = None
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.lstrip().startswith(";"):
                continue
            if text.strip() in ("palette", "pixels"):
                section = text.strip()
                continue
            where = f"{path}:{number}"
            if section == "palette":
                key, _, rgb = text.partition("=")
                key = key.strip()
                values = rgb.split()[:3]
                if len(key) != 1 or len(values) != 3 or key in keys:
                    sys.exit(f"{where}: expected a new one-character key = red green blue")
                colour = tuple(int(v) for v in values)
                if any(not 0 <= v <= 255 for v in colour) or colour in colours:
                    sys.exit(f"{where}: colour out of range or used twice")
                keys.append(key)
                colours.append(colour)
            elif section == "pixels":
                row = text.strip()
                if len(row) != SIZE or any(c not in keys for c in row):
                    sys.exit(f"{where}: a row is {SIZE} keys of the palette")
                rows.append([keys.index(c) for c in row])
            else:
                sys.exit(f"{where}: text before the palette section")
    if len(rows) != SIZE:
        sys.exit(f"{path}: {len(rows)} rows of pixels, expected {SIZE}")
    return colours, rows


def full_palette(colours):
    palette = list(colours)
    level = 0
    while len(palette) < PALETTE_SIZE:
        grey = (level, level, level)
        if grey not in palette:
            palette.append(grey)
        level += 2
    if len(palette) > PALETTE_SIZE or level > 256:
        sys.exit("too many colours for the palette")
    return palette


def bitmap_bytes(colours, rows):
    palette = full_palette(colours)
    # Rows are stored bottom-up; 16 one-byte pixels need no padding.
    pixels = b"".join(bytes(row) for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, len(pixels),
                       PIXELS_PER_METRE, PIXELS_PER_METRE, PALETTE_SIZE, 0)
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + len(info) + len(quads)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + quads + pixels


def preview_png(colours, rows, scale):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b""
    for row in rows:
        line = b"".join(bytes(colours[index]) * scale for index in row)
        raw += (b"\0" + line) * scale
    side = SIZE * scale
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("map")
    parser.add_argument("bitmap", nargs="?")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--preview", metavar="PNG")
    parser.add_argument("--scale", type=int, default=20)
    args = parser.parse_args()

    colours, rows = parse_map(args.map)
    if args.preview:
        with open(args.preview, "wb") as out:
            out.write(preview_png(colours, rows, args.scale))
    if args.bitmap:
        wanted = bitmap_bytes(colours, rows)
        if args.check:
            try:
                with open(args.bitmap, "rb") as existing:
                    current = existing.read()
            except OSError:
                current = None
            if current != wanted:
                sys.exit(f"{args.bitmap} does not match {args.map}: run make_bitmap.py")
        else:
            with open(args.bitmap, "wb") as out:
                out.write(wanted)


if __name__ == "__main__":
    main()
