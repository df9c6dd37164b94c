"""The pixels of a PNG file, Python's standard library only: 8-bit grey, RGB, RGBA and palette
images (palettes of 1, 2, 4 or 8 bits), not interlaced. Enough for the snapshots' pictures
and the browser's screenshots."""
import struct
import zlib


class Image:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, three per pixel, row by row

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(data, height, stride, step):
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = data[at]
        row = bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up = previous[i]
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                upper_left = previous[i - step] if i >= step else 0
                row[i] = (row[i] + _paeth(left, up, upper_left)) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown PNG filter {kind}")
        rows.append(row)
        previous = row
    return rows


def read_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, compressed, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            compressed += body
    if interlace:
        raise ValueError("interlaced PNG files are not read")
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[colour]
    if colour != 3 and depth != 8:
        raise ValueError("only 8-bit grey, RGB and RGBA files are read")
    bits = channels * depth
    stride = (width * bits + 7) // 8
    rows = _unfilter(zlib.decompress(compressed), height, stride, max(1, bits // 8))
    rgb = bytearray()
    for row in rows:
        if colour == 3:
            per_byte = 8 // depth
            for x in range(width):
                byte = row[x // per_byte]
                shift = 8 - depth * (x % per_byte + 1)
                rgb += bytes(palette[(byte >> shift) & ((1 << depth) - 1)])
        elif colour == 0:
            for value in row:
                rgb += bytes((value, value, value))
        else:
            for x in range(width):
                rgb += row[x * channels:x * channels + 3]
    return Image(width, height, bytes(rgb))
