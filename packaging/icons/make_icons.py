#!/usr/bin/env python3
"""Draws the menu icons of Tessaro for the hicolor theme: the window icon
(ui/resources/app-icon.png) at every usual size, and the same picture as SVG.

The picture is the one ui/resources/make_artwork.py draws (app_icon): its
canvas and key grid are used from there, only scaled, so the menu and the
window show one icon. Needs Pillow (Debian: python3-pil). Usage:
    /usr/bin/python3 make_icons.py [output-folder]
writes hicolor/<size>x<size>/apps/<id>.png and hicolor/scalable/apps/<id>.svg.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "ui", "resources"))

import make_artwork as art  # noqa: E402

APP_ID = "example.korvane.Tessaro"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# The geometry of art.app_icon on its 64-pixel canvas.
TILE = (2, 2, 62, 62)
TILE_RADIUS = 13
KEY_W, KEY_H, GAP, KEY_RADIUS = 12, 9, 3, 2.4
ACCENT_KEY = (3, 2)


def grid_origin():
    gw, gh = 3 * KEY_W + 2 * GAP, 4 * KEY_H + 3 * GAP
    return (64 - gw) / 2, (64 - gh) / 2


def draw_png(size, path):
    s = size / 64
    c = art.Canvas(size, size)
    lay = c.layer()
    lay.rect(*(v * s for v in TILE), fill=art.NAVY, r=TILE_RADIUS * s)
    x0, y0 = grid_origin()
    art.keypad_grid(lay, x0 * s, y0 * s, KEY_W * s, KEY_H * s, GAP * s, art.WHITE,
                    art.TEAL_LIGHT, ACCENT_KEY, radius=KEY_RADIUS * s)
    c.paste(lay)
    c.save(path)


def hex_colour(rgba):
    return "#%02x%02x%02x" % rgba[:3]


def write_svg(path):
    x0, y0 = grid_origin()
    keys = []
    for row in range(4):
        for col in range(3):
            colour = art.TEAL_LIGHT if (row, col) == ACCENT_KEY else art.WHITE
            keys.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                        % (x0 + col * (KEY_W + GAP), y0 + row * (KEY_H + GAP), KEY_W, KEY_H,
                           KEY_RADIUS, hex_colour(colour)))
    x, y, x1, y1 = TILE
    svg = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">',
           '  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
           % (x, y, x1 - x, y1 - y, TILE_RADIUS, hex_colour(art.NAVY))] + keys + ['</svg>', '']
    with open(path, "w") as f:
        f.write("\n".join(svg))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    for size in SIZES:
        folder = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        draw_png(size, os.path.join(folder, APP_ID + ".png"))
    folder = os.path.join(out, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    write_svg(os.path.join(folder, APP_ID + ".svg"))


if __name__ == "__main__":
    main()
