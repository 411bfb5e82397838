#!/usr/bin/env python3
"""Draws the pictures of Tessaro's settings dialog and writes the PNG files
next to this script: the header logo, the server picture shown faintly on the
connection page, the padlock of the code page, the OK and help buttons and
the eye of the password box.

Uses the drawing helpers and colours of the main window's artwork script
(ui/resources/make_artwork.py), so the dialog looks like the same program.
Needs Pillow (Debian: apt-get install python3-pil, then run with
/usr/bin/python3). Usage:  python3 make_config_artwork.py [output-folder]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "ui", "resources"))

from make_artwork import (  # noqa: E402
    Canvas, NAVY, TEAL, TEAL_LIGHT, WHITE, badge,
    keypad_grid, shadow, update_ok)

GREY = (120, 132, 146, 255)
LED_GREEN = (70, 200, 90, 255)


def logo(out):
    """Keypad and name side by side: the dialog's header is a low row."""
    c = Canvas(190, 48)
    l = c.layer()
    kw, kh, g = 9, 7, 2.2
    keypad_grid(l, 4, 4, kw, kh, g, NAVY, TEAL, (3, 2), radius=2)
    l.text(44, 22, "Tessaro", 30, NAVY, anchor="lm")
    l.rect(46, 40, 104, 42, fill=TEAL, r=1)
    c.paste(l)
    return c.save(out)


def server(out):
    """A small tower of three rack units; the dialog shows it at 20 %
    opacity, so it is drawn in full colour here."""
    c = Canvas(96, 120)
    shadow(c, 10, 6, 86, 114, 7, dy=3, blur=3, alpha=110)
    l = c.layer()
    l.gradient_rect(10, 6, 86, 114, (60, 86, 118, 255), (22, 40, 66, 255), r=7)
    for i in range(3):
        y = 14 + i * 33
        l.rect(17, y, 79, y + 26, fill=(236, 240, 245, 255), r=3.5)
        # drive slots
        for k in range(3):
            l.rect(22, y + 5.5 + k * 6, 56, y + 8.5 + k * 6, fill=GREY, r=1.2)
        l.circle(68, y + 8.5, 2.7, fill=LED_GREEN if i != 1 else TEAL)
        l.circle(68, y + 18, 2.7, fill=GREY)
    c.paste(l)
    return c.save(out)


def padlock(out):
    c = Canvas(64, 64)
    shadow(c, 12, 28, 52, 60, 6, dy=2, blur=2, alpha=90)
    l = c.layer()
    l.arc(32, 28, 13, 180, 360, 6, NAVY, caps=False)
    l.rect(13, 27, 19, 32, fill=NAVY)
    l.rect(45, 27, 51, 32, fill=NAVY)
    l.gradient_rect(12, 28, 52, 60, (0, 140, 170, 255), (0, 100, 124, 255), r=6)
    l.circle(32, 41, 4.5, fill=WHITE)
    l.rect(30, 42, 34, 52, fill=WHITE, r=1.5)
    c.paste(l)
    return c.save(out)


def help_button(out):
    c = Canvas(40, 40)
    badge(c, TEAL, NAVY)
    l = c.layer()
    l.text(20, 21, "?", 26, WHITE)
    c.paste(l)
    return c.save(out)


def eye(out):
    c = Canvas(20, 20)
    l = c.layer()
    l.d.ellipse(l._box(1.5, 5, 18.5, 15), fill=NAVY)
    l.d.ellipse(l._box(3, 6.3, 17, 13.7), fill=WHITE)
    l.circle(10, 10, 3.4, fill=TEAL)
    l.circle(10, 10, 1.5, fill=NAVY)
    l.circle(11.2, 8.8, 0.7, fill=TEAL_LIGHT)
    c.paste(l)
    return c.save(out)


PICTURES = [
    ("config-logo.png", logo),
    ("config-server.png", server),
    ("config-padlock.png", padlock),
    # The OK picture is the window's "up to date" badge.
    ("config-ok.png", update_ok),
    ("config-help.png", help_button),
    ("config-eye.png", eye),
]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in PICTURES:
        path = os.path.join(out_dir, name)
        im = draw(path)
        print(f"{name:20} {im.size[0]}x{im.size[1]}  {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
