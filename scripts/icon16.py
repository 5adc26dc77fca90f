#!/usr/bin/env python3
"""Writes a 16-colour picture as a 4-bit indexed PNG and as a 4-bit Windows icon.

Reads raw 8-bit RGBA pixels on stdin (width x height of them, as ImageMagick's
`rgba:-` writes them) in which at most 15 opaque colours and full transparency
occur. Usage: icon16.py WIDTH HEIGHT OUT.png OUT.ico
"""
import struct
import sys
import zlib


def main():
    width, height, png_path, ico_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    raw = sys.stdin.buffer.read()
    if len(raw) != width * height * 4:
        sys.exit(f"expected {width * height * 4} bytes of RGBA, got {len(raw)}")

    # Index 0 is transparent; the opaque colours follow in order of appearance.
    palette = [(0, 0, 0)]
    index = {}
    pixels = []
    for i in range(0, len(raw), 4):
        r, g, b, a = raw[i:i + 4]
        if a < 128:
            pixels.append(0)
            continue
        if (r, g, b) not in index:
            index[(r, g, b)] = len(palette)
            palette.append((r, g, b))
        pixels.append(index[(r, g, b)])
    if len(palette) > 16:
        sys.exit(f"{len(palette) - 1} opaque colours; at most 15 fit beside transparency")
    palette += [(0, 0, 0)] * (16 - len(palette))

    def nibbles(row):
        return bytes((row[i] << 4) | (row[i + 1] if i + 1 < len(row) else 0) for i in range(0, len(row), 2))

    rows = [pixels[y * width:(y + 1) * width] for y in range(height)]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    scanlines = b"".join(b"\x00" + nibbles(row) for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
           + chunk(b"PLTE", b"".join(bytes(c) for c in palette))
           + chunk(b"tRNS", b"\x00")
           + chunk(b"IDAT", zlib.compress(scanlines, 9))
           + chunk(b"IEND", b""))
    with open(png_path, "wb") as f:
        f.write(png)

    # Icon: BITMAPINFOHEADER (double height for the mask), 16-entry BGRX
    # palette, 4-bit colour rows and 1-bit mask rows, both bottom-up and padded
    # to four bytes.
    def pad4(b):
        return b + b"\x00" * (-len(b) % 4)

    colour = b"".join(pad4(nibbles(row)) for row in reversed(rows))
    mask = b""
    for row in reversed(rows):
        bits = bytearray((width + 7) // 8)
        for x, p in enumerate(row):
            if p == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += pad4(bytes(bits))
    dib = (struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
           + b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + colour + mask)
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4,
                                                     len(dib), 6 + 16) + dib
    with open(ico_path, "wb") as f:
        f.write(ico)


if __name__ == "__main__":
    main()
