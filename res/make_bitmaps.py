#!/usr/bin/env python3
"""Draws the bitmaps and the icon of halvexupdate.rc into this folder.

Run it from anywhere: python3 res/make_bitmaps.py. Only the standard library is used.
The output files are committed, so a build does not run this program.

Colours are (R, G, B). Pure white (255, 255, 255) is the transparent colour wherever a
bitmap is drawn with a colour key, so pictures that must show opaque carry no white.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE = (255, 255, 255)
BLUE = (51, 153, 255)


class Image:
    """A width x height picture; pixels[y][x], y = 0 at the top."""

    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        self.pixels[y][x] = colour

    def fill_rect(self, left, top, right, bottom, colour):
        for y in range(top, bottom):
            for x in range(left, right):
                self.pixels[y][x] = colour

    def colours(self):
        seen = []
        for row in self.pixels:
            for c in row:
                if c not in seen:
                    seen.append(c)
        return seen


def bmp_bytes(image, bits):
    """An uncompressed bottom-up BMP file of 24 bits, or 8 bits with a palette of the
    colours the picture uses."""
    w, h = image.width, image.height
    if bits == 24:
        stride = (w * 3 + 3) & ~3
        palette = b""
        colours_used = 0
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray()
            for (r, g, b) in image.pixels[y]:
                row += bytes((b, g, r))
            row += b"\0" * (stride - len(row))
            rows.append(bytes(row))
    elif bits == 8:
        colours = image.colours()
        assert len(colours) <= 256
        index = {c: i for i, c in enumerate(colours)}
        stride = (w + 3) & ~3
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
        colours_used = len(colours)
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray(index[c] for c in image.pixels[y])
            row += b"\0" * (stride - len(row))
            rows.append(bytes(row))
    else:
        raise ValueError(bits)
    data = b"".join(rows)
    offset = 14 + 40 + len(palette)
    file_header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(data), 2835, 2835,
                              colours_used, 0)
    return file_header + info_header + palette + data


def write(name, image, bits=24):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bmp_bytes(image, bits))


# --- Default push-button skin (26 pixels high) -----------------------------------------

SKIN_HEIGHT = 26


def button_left():
    # Column 0: the outline, (186) in the upper half and (182) in the lower, with the
    # corner pixels (205). Column 1: white, top and bottom pixels (182).
    img = Image(2, SKIN_HEIGHT, WHITE)
    for y in range(SKIN_HEIGHT):
        img.set(0, y, (186, 186, 186) if y < SKIN_HEIGHT // 2 else (182, 182, 182))
    img.set(0, 0, (205, 205, 205))
    img.set(0, SKIN_HEIGHT - 1, (205, 205, 205))
    img.set(1, 0, (182, 182, 182))
    img.set(1, SKIN_HEIGHT - 1, (182, 182, 182))
    return img


def button_middle():
    # Top and bottom pixel (182); between them a gradient from white down to (226),
    # the last inner pixel white again.
    img = Image(1, SKIN_HEIGHT, WHITE)
    img.set(0, 0, (182, 182, 182))
    img.set(0, SKIN_HEIGHT - 1, (182, 182, 182))
    first, last = 1, SKIN_HEIGHT - 3  # rows of the gradient; row 24 stays white
    for y in range(first, last + 1):
        v = round(255 - (255 - 226) * (y - first) / (last - first))
        img.set(0, y, (v, v, v))
    return img


def button_right():
    # Mirror image of the left cap; the inner column is (251) in its upper half.
    left = button_left()
    img = Image(2, SKIN_HEIGHT, WHITE)
    for y in range(SKIN_HEIGHT):
        img.set(1, y, left.pixels[y][0])
        img.set(0, y, left.pixels[y][1])
        if 0 < y < SKIN_HEIGHT // 2:
            img.set(0, y, (251, 251, 251))
    return img


# --- Glyphs of the caption-less windows (16 x 16, 8 bits) ------------------------------

def close_glyph():
    # A 7 x 7 diagonal cross, centred on pixel (7, 7).
    img = Image(16, 16, (234, 234, 234))
    for i in range(7):
        img.set(4 + i, 4 + i, BLUE)
        img.set(10 - i, 4 + i, BLUE)
    return img


def minimize_glyph():
    # A 9 x 2 bar on rows 7 and 8, centred on column 7.
    img = Image(16, 16, (237, 237, 237))
    img.fill_rect(3, 7, 12, 9, BLUE)
    return img


# --- Check-box ticks (10 x 10, 8 bits) -------------------------------------------------

# A tick two pixels thick: a short stroke down to (3, 7), then a long one up to (8, 2).
TICK_PIXELS = sorted({(x, y + dy)
                      for (x, y) in [(1, 4), (2, 5), (3, 6), (4, 5), (5, 4), (6, 3), (7, 2), (8, 1)]
                      for dy in (0, 1)})


def tick(colour, background):
    img = Image(10, 10, background)
    for (x, y) in TICK_PIXELS:
        img.set(x, y, colour)
    return img


# --- Scroll-bar pieces -----------------------------------------------------------------

SCROLL_BORDER = (204, 204, 204)
ARROW = (77, 77, 77)


def arrow(up):
    # 15 x 15: a 1-pixel border, inside a left-to-right gradient from white to (239),
    # and a small dark triangle in the middle.
    img = Image(15, 15, SCROLL_BORDER)
    for x in range(1, 14):
        v = round(255 - (255 - 239) * (x - 1) / 12)
        for y in range(1, 14):
            img.set(x, y, (v, v, v))
    for row in range(4):
        y = 5 + row if up else 9 - row
        for x in range(7 - row, 8 + row):
            img.set(x, y, ARROW)
    return img


THUMB = (238, 238, 238)


def thumb(height):
    # 13 wide: (238) with a (204) left column and a (206) right column.
    img = Image(13, height, THUMB)
    for y in range(height):
        img.set(0, y, (204, 204, 204))
        img.set(12, y, (206, 206, 206))
    return img


def thumb_top():
    img = thumb(5)
    for x in range(13):
        img.set(x, 0, (204, 204, 204))
    return img


def thumb_bottom():
    img = thumb(5)
    for x in range(13):
        img.set(x, 4, (204, 204, 204))
    return img


def thumb_grip():
    # Three short grooves of (186), each with a light edge below, centred.
    img = thumb(8)
    for groove in range(3):
        y = 1 + 2 * groove
        for x in range(3, 10):
            img.set(x, y, (186, 186, 186))
            img.set(x, y + 1, (250, 250, 250))
    return img


# --- Title picture of the main window (read from the current folder at run time) -------

def title_picture():
    # 56 x 20: fits the title band between the picture's place (10, 5) and the title
    # text at x = 70. A blue badge with a white upward arrow.
    w, h = 56, 20
    img = Image(w, h, (237, 237, 237))
    img.fill_rect(0, 0, w, h, (0, 124, 210))
    img.fill_rect(1, 1, w - 1, h - 1, (51, 153, 255))
    cx = w // 2
    for row in range(6):
        for x in range(cx - row, cx + row + 1):
            img.set(x, 3 + row, WHITE)
    img.fill_rect(cx - 2, 9, cx + 3, 17, WHITE)
    return img


# --- Icon 128: 16 x 16 and 32 x 32, 32 bits with an AND mask ---------------------------

def icon_image(size):
    img = Image(size, size, None)  # None = transparent
    margin = size // 16
    img.fill_rect(margin, margin, size - margin, size - margin, (0, 124, 210))
    img.fill_rect(margin + 1, margin + 1, size - margin - 1, size - margin - 1, (51, 153, 255))
    # An upward arrow in white.
    cx = size // 2
    head = size // 4
    for row in range(head + 1):
        for x in range(cx - row, cx + row):
            img.set(x, size // 5 + row, WHITE)
    shaft = max(1, size // 8)
    img.fill_rect(cx - shaft, size // 5 + head, cx + shaft, size - size // 5, WHITE)
    return img


def ico_entry(img):
    w, h = img.width, img.height
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for c in img.pixels[y]:
            if c is None:
                xor += bytes((0, 0, 0, 0))
            else:
                r, g, b = c
                xor += bytes((b, g, r, 255))
    mask_stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(mask_stride)
        for x, c in enumerate(img.pixels[y]):
            if c is None:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def write_icon(name, images):
    entries = [ico_entry(img) for img in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, data in zip(images, entries):
        out += struct.pack("<BBBBHHII", img.width % 256, img.height % 256, 0, 0, 1, 32,
                           len(data), offset)
        offset += len(data)
    out += b"".join(entries)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def main():
    write("scroll_up.bmp", arrow(True))
    write("scroll_down.bmp", arrow(False))
    write("scroll_thumb.bmp", thumb(20))
    write("scroll_thumb_top.bmp", thumb_top())
    write("scroll_thumb_bottom.bmp", thumb_bottom())
    write("scroll_thumb_grip.bmp", thumb_grip())
    write("close.bmp", close_glyph(), bits=8)
    write("minimize.bmp", minimize_glyph(), bits=8)
    write("button_left.bmp", button_left())
    write("button_middle.bmp", button_middle())
    write("button_right.bmp", button_right())
    write("tick.bmp", tick((0, 124, 210), WHITE), bits=8)
    write("tick_disabled.bmp", tick((210, 210, 210), (226, 226, 226)), bits=8)
    write("title.bmp", title_picture())
    write_icon("halvexupdate.ico", [icon_image(16), icon_image(32)])


if __name__ == "__main__":
    main()
