#!/usr/bin/env python3
"""Draws the main window artwork of Tessaro and writes the PNG files next to
this script.

Everything is drawn from code so the pictures can be regenerated or retouched
without an image editor, and so no outside artwork ends up in the program.

Needs Pillow (Debian: apt-get install python3-pil, then run with
/usr/bin/python3). Usage:  python3 make_artwork.py [output-folder]
"""

import io
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

# Every picture is drawn this many times larger and scaled down at the end;
# that is our anti-aliasing, Pillow's own primitives have none.
SS = 8

# Colours. TEAL is the colour of the splash logo (app/resources/logo.png), so
# the main window and the splash look like one program; NAVY is the darker
# blue used for the keypad symbol itself.
TEAL = (0, 122, 150, 255)
TEAL_LIGHT = (106, 177, 194, 255)
NAVY = (22, 54, 92, 255)
WHITE = (255, 255, 255, 255)
GREEN = (46, 158, 72, 255)
GREEN_DARK = (30, 120, 52, 255)
RED = (200, 55, 45, 255)
RED_DARK = (150, 36, 30, 255)
ORANGE = (235, 137, 28, 255)
ORANGE_DARK = (190, 100, 10, 255)

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font(size, bold=True, condensed=False):
    """Font at final-pixel size `size` (scaled for the supersampled canvas)."""
    name = "DejaVuSans"
    if condensed:
        name += "Condensed"
    name += "-Bold.ttf" if bold else ".ttf"
    try:
        return ImageFont.truetype(os.path.join(FONT_DIR, name), round(size * SS))
    except OSError:
        # Without DejaVu the labels are still drawn, only less pretty.
        return ImageFont.load_default()


class Canvas:
    """A transparent picture addressed in final pixels (floats allowed)."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))

    # --- layers -----------------------------------------------------------
    def layer(self):
        return Layer(self.w, self.h)

    def paste(self, layer, angle=0.0, center=None, blur=0.0):
        """Composite a layer, optionally rotated (degrees, counter-clockwise)
        around `center` and blurred (final pixels) - used for tilted shapes
        and soft shadows."""
        im = layer.img
        if angle:
            c = None if center is None else (center[0] * SS, center[1] * SS)
            im = im.rotate(angle, resample=Image.BICUBIC, center=c)
        if blur:
            im = im.filter(ImageFilter.GaussianBlur(blur * SS))
        self.img.alpha_composite(im)

    # --- output -----------------------------------------------------------
    def save(self, path):
        out = self.img.resize((self.w, self.h), Image.LANCZOS)
        # A 256-colour palette with alpha looks the same at these sizes and
        # makes the gradient pictures a third of the size; keep whichever
        # file is smaller.
        pal = out.quantize(256, method=Image.Quantize.FASTOCTREE,
                           dither=Image.Dither.NONE)
        best = None
        for im in (out, pal):
            buf = io.BytesIO()
            im.save(buf, "PNG", optimize=True)
            if best is None or len(buf.getvalue()) < len(best):
                best = buf.getvalue()
        with open(path, "wb") as f:
            f.write(best)
        return out


class Layer:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _s(v):
        return round(v * SS)

    def _box(self, x0, y0, x1, y1):
        s = self._s
        return (s(x0), s(y0), s(x1) - 1, s(y1) - 1)

    def rect(self, x0, y0, x1, y1, fill=None, r=0, outline=None, width=0):
        self.d.rounded_rectangle(self._box(x0, y0, x1, y1), radius=self._s(r),
                                 fill=fill, outline=outline,
                                 width=self._s(width) if outline else 0)

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.d.ellipse(self._box(cx - r, cy - r, cx + r, cy + r), fill=fill,
                       outline=outline, width=self._s(width) if outline else 0)

    def ring(self, cx, cy, r, width, color):
        """Circle outline whose stroke is centred on radius r."""
        ro = r + width / 2
        self.circle(cx, cy, ro, outline=color, width=width)

    def line(self, pts, color, width, caps=True):
        """Polyline with round caps and joints."""
        s = self._s
        sp = [(s(x), s(y)) for x, y in pts]
        self.d.line(sp, fill=color, width=s(width), joint="curve")
        if caps:
            for x, y in pts:
                self.circle(x, y, width / 2, fill=color)

    def poly(self, pts, fill):
        self.d.polygon([(self._s(x), self._s(y)) for x, y in pts], fill=fill)

    def arc(self, cx, cy, r, start, end, width, color, caps=True):
        """Arc centred on radius r; angles in degrees, clockwise from 3 o'clock
        (Pillow's convention, y pointing down)."""
        ro = r + width / 2
        self.d.arc(self._box(cx - ro, cy - ro, cx + ro, cy + ro), start, end,
                   fill=color, width=self._s(width))
        if caps:
            for a in (start, end):
                p = arc_point(cx, cy, r, a)
                self.circle(p[0], p[1], width / 2, fill=color)

    def arrow_head(self, tip, direction, length, half_width, color):
        """Filled triangle pointing along `direction` with its tip at `tip`."""
        dx, dy = direction
        n = math.hypot(dx, dy)
        dx, dy = dx / n, dy / n
        bx, by = tip[0] - dx * length, tip[1] - dy * length
        self.poly([tip, (bx - dy * half_width, by + dx * half_width),
                   (bx + dy * half_width, by - dx * half_width)], color)

    def text(self, x, y, s, size, color, bold=True, condensed=False, anchor="mm"):
        self.d.text((self._s(x), self._s(y)), s, font=font(size, bold, condensed),
                    fill=color, anchor=anchor)

    def gradient_rect(self, x0, y0, x1, y1, top, bottom, r=0):
        """Rounded rectangle filled with a vertical gradient (for the housings
        of the module pictures, which should look a little like photographs)."""
        box = self._box(x0, y0, x1, y1)
        w, h = box[2] - box[0] + 1, box[3] - box[1] + 1
        grad = Image.new("RGBA", (1, h))
        for i in range(h):
            t = i / max(1, h - 1)
            grad.putpixel((0, i), tuple(round(a + (b - a) * t)
                                        for a, b in zip(top, bottom)))
        grad = grad.resize((w, h))
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1),
                                               radius=self._s(r), fill=255)
        self.img.paste(grad, box[:2], mask)


def arc_point(cx, cy, r, deg):
    a = math.radians(deg)
    return (cx + r * math.cos(a), cy + r * math.sin(a))


def shadow(canvas, x0, y0, x1, y1, r, dy=2.0, blur=2.0, alpha=90):
    sh = canvas.layer()
    sh.rect(x0, y0 + dy, x1, y1 + dy, fill=(0, 0, 0, alpha), r=r)
    canvas.paste(sh, blur=blur)


def keypad_grid(l, x0, y0, key_w, key_h, gap, color, accent=None, accent_key=None,
                radius=None):
    """The 3 x 4 key grid that is our keypad symbol."""
    r = radius if radius is not None else min(key_w, key_h) * 0.28
    for row in range(4):
        for col in range(3):
            x = x0 + col * (key_w + gap)
            y = y0 + row * (key_h + gap)
            c = accent if accent and (row, col) == accent_key else color
            l.rect(x, y, x + key_w, y + key_h, fill=c, r=r)


# ---------------------------------------------------------------------------
# Pictures
# ---------------------------------------------------------------------------

def logo(out):
    c = Canvas(200, 120)
    l = c.layer()
    # Keypad above the name: the right column of the window is narrow, so
    # a stacked logo reads better there than a wide one.
    kw, kh, g = 15, 11, 3.5
    gw = 3 * kw + 2 * g
    x0 = (200 - gw) / 2
    keypad_grid(l, x0, 8, kw, kh, g, NAVY, TEAL, (3, 2), radius=3)
    l.text(100, 96, "Tessaro", 33, NAVY)
    # thin teal rule under the name ties it to the splash logo colour
    l.rect(62, 114, 138, 116.5, fill=TEAL, r=1.25)
    c.paste(l)
    return c.save(out)


def badge(c, color, dark):
    """Round 40 px status badge: filled disc with a darker rim."""
    l = c.layer()
    l.circle(20, 20, 19, fill=dark)
    l.circle(20, 20, 17.3, fill=color)
    # faint highlight on the upper half gives the flat badge some body
    hl = c.layer()
    hl.d.ellipse(hl._box(6, 4, 34, 22), fill=(255, 255, 255, 38))
    c.paste(l)
    c.paste(hl, blur=1.5)


def half_link(l, x0, x1, cy, thick, stroke, open_right, color):
    """One half of the link symbol: a stadium outline open on its inner end,
    drawn horizontally (the caller tilts the layer)."""
    l.rect(x0, cy - thick / 2, x1, cy + thick / 2, outline=color, width=stroke,
           r=thick / 2)
    cut = thick / 2 + 0.2
    if open_right:
        l.rect(x1 - cut, cy - thick / 2 + stroke, x1 + 0.5,
               cy + thick / 2 - stroke, fill=(0, 0, 0, 0))
    else:
        l.rect(x0 - 0.5, cy - thick / 2 + stroke, x0 + cut,
               cy + thick / 2 - stroke, fill=(0, 0, 0, 0))


def link_symbol(c, gap, bar):
    """Two half links on the badge diagonal; `gap` pulls them apart and `bar`
    joins them (link up) or is left out and replaced by break marks."""
    l = c.layer()
    thick, stroke = 9.6, 2.7
    half = 13.5
    half_link(l, 20 - gap / 2 - half, 20 - gap / 2, 20, thick, stroke, True, WHITE)
    half_link(l, 20 + gap / 2, 20 + gap / 2 + half, 20, thick, stroke, False, WHITE)
    # the ends of the open sides are squared off by the cut; round them
    for x in (20 - gap / 2 - thick / 2 + 0.2, 20 + gap / 2 + thick / 2 - 0.2):
        for y in (20 - thick / 2 + stroke / 2, 20 + thick / 2 - stroke / 2):
            l.circle(x, y, stroke / 2, fill=WHITE)
    if bar:
        l.line([(20 - 5.5, 20), (20 + 5.5, 20)], WHITE, stroke)
    else:
        # short break marks across the gap, above and below the axis
        for y0, y1 in ((-9.5, -5.5), (5.5, 9.5)):
            l.line([(20, 20 + y0), (20, 20 + y1)], WHITE, 2.0)
    c.paste(l, angle=45, center=(20, 20))


def connected(out):
    c = Canvas(40, 40)
    badge(c, GREEN, GREEN_DARK)
    link_symbol(c, gap=1.5, bar=True)
    return c.save(out)


def disconnected(out):
    c = Canvas(40, 40)
    badge(c, RED, RED_DARK)
    link_symbol(c, gap=6.0, bar=False)
    return c.save(out)


def update_ok(out):
    c = Canvas(40, 40)
    badge(c, GREEN, GREEN_DARK)
    l = c.layer()
    l.line([(11.5, 20.5), (17.5, 26.5), (28.5, 13.5)], WHITE, 4.2)
    c.paste(l)
    return c.save(out)


def update_nok(out):
    c = Canvas(40, 40)
    badge(c, ORANGE, ORANGE_DARK)
    l = c.layer()
    # arrow into a tray: "a newer version was downloaded"
    l.line([(20, 9.5), (20, 21)], WHITE, 4.0)
    l.arrow_head((20, 26.5), (0, 1), 9, 7.5, WHITE)
    l.line([(11.5, 29.5), (28.5, 29.5)], WHITE, 3.0)
    c.paste(l)
    return c.save(out)


def module_pyx(out):
    c = Canvas(160, 120)
    hx0, hy0, hx1, hy1 = 46, 5, 114, 114
    shadow(c, hx0, hy0, hx1, hy1, 9, dy=2.5, blur=2.5, alpha=110)
    l = c.layer()
    # light grey plastic housing, lit from above
    l.rect(hx0, hy0, hx1, hy1, fill=(150, 154, 160, 255), r=9)
    l.gradient_rect(hx0 + 0.8, hy0 + 0.8, hx1 - 0.8, hy1 - 0.8,
                    (238, 240, 242, 255), (200, 204, 209, 255), r=8.3)
    # recessed key field
    l.rect(hx0 + 6, 21, hx1 - 6, 100, fill=(182, 187, 193, 255), r=5)
    l.gradient_rect(hx0 + 6.6, 21.6, hx1 - 6.6, 99.4,
                    (204, 208, 213, 255), (222, 225, 229, 255), r=4.5)
    c.paste(l)
    # status LED with a soft glow
    glow = c.layer()
    glow.circle(hx1 - 12, 13, 4, fill=(60, 220, 90, 150))
    c.paste(glow, blur=1.5)
    l = c.layer()
    l.circle(hx1 - 12, 13, 2.2, fill=(40, 190, 70, 255))
    l.circle(hx1 - 12.6, 12.4, 0.8, fill=(200, 255, 210, 255))
    # screw cover
    l.circle(hx0 + 12, 13, 1.6, fill=(178, 182, 188, 255))
    # keys: flat rectangular keys with a lighter top edge
    labels = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
    kw, kh, g = 15, 15, 3.5
    kx0 = (160 - (3 * kw + 2 * g)) / 2
    ky0 = 25
    for i, s in enumerate(labels):
        row, col = divmod(i, 3)
        x = kx0 + col * (kw + g)
        y = ky0 + row * (kh + g)
        l.rect(x, y + 0.8, x + kw, y + kh + 0.8, fill=(150, 155, 162, 255), r=3)
        l.gradient_rect(x, y, x + kw, y + kh, (252, 252, 253, 255),
                        (228, 231, 235, 255), r=3)
        l.text(x + kw / 2, y + kh / 2 + 0.2, s, 9, (60, 66, 74, 255))
    l.text(80, 107, "PYX", 6.5, (96, 102, 110, 255))
    c.paste(l)
    return c.save(out)


def module_woj(out):
    c = Canvas(160, 120)
    hx0, hy0, hx1, hy1 = 47, 3, 113, 116
    shadow(c, hx0, hy0, hx1, hy1, 7, dy=2.5, blur=2.5, alpha=120)
    l = c.layer()
    # dark anthracite housing with a slightly lighter bezel
    l.rect(hx0, hy0, hx1, hy1, fill=(28, 30, 33, 255), r=7)
    l.gradient_rect(hx0 + 0.9, hy0 + 0.9, hx1 - 0.9, hy1 - 0.9,
                    (82, 86, 92, 255), (52, 55, 60, 255), r=6.3)
    # card reader window at the top with the contactless mark
    l.rect(hx0 + 7, 9, hx1 - 7, 33, fill=(30, 32, 36, 255), r=4)
    l.gradient_rect(hx0 + 7.6, 9.6, hx1 - 7.6, 32.4,
                    (48, 51, 56, 255), (38, 40, 44, 255), r=3.5)
    cx, cy = 74, 21
    for r in (3.5, 6.5, 9.5):
        l.arc(cx - 4, cy, r, -45, 45, 1.4, (150, 200, 215, 255))
    l.rect(cx + 9, cy - 5.5, cx + 16, cy + 5.5, outline=(150, 200, 215, 255),
           width=1.2, r=1.5)
    # status LED
    c.paste(l)
    glow = c.layer()
    glow.circle(hx1 - 11, 39, 3.5, fill=(60, 150, 255, 160))
    c.paste(glow, blur=1.2)
    l = c.layer()
    l.circle(hx1 - 11, 39, 1.7, fill=(90, 170, 255, 255))
    # round metal keys
    labels = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
    r = 7.4
    pitch_x, pitch_y = 18.5, 16.2
    kx0 = 80 - pitch_x
    ky0 = 49
    for i, s in enumerate(labels):
        row, col = divmod(i, 3)
        x = kx0 + col * pitch_x
        y = ky0 + row * pitch_y
        l.circle(x, y + 0.9, r, fill=(20, 21, 24, 255))
        l.circle(x, y, r, fill=(120, 125, 132, 255))
        l.circle(x, y + 0.4, r - 1.0, fill=(92, 97, 104, 255))
        l.text(x, y + 0.3, s, 8, (236, 238, 240, 255))
    l.text(80, 110.5, "WOJ", 6.5, (170, 175, 182, 255))
    c.paste(l)
    return c.save(out)


def centre_content(c):
    """Move whatever was drawn to the middle of the canvas (tilted shapes are
    hard to place by hand)."""
    box = c.img.getchannel("A").getbbox()
    if not box:
        return
    dx = (c.img.width - (box[2] - box[0])) // 2 - box[0]
    dy = (c.img.height - (box[3] - box[1])) // 2 - box[1]
    img = c.img
    c.img = Image.new("RGBA", img.size, (0, 0, 0, 0))
    c.img.alpha_composite(img, dest=(dx, dy))


def key(out):
    c = Canvas(50, 50)
    l = c.layer()
    # drawn lying flat, then tilted 45 degrees so it fills the square
    cy = 25
    l.circle(12, cy, 9.5, fill=TEAL)
    l.circle(9.5, cy, 3.2, fill=(0, 0, 0, 0))
    l.rect(19, cy - 2.6, 47, cy + 2.6, fill=TEAL, r=1.2)
    # bits of the key
    l.rect(32, cy + 1, 35.5, cy + 8, fill=TEAL, r=0.8)
    l.rect(38.5, cy + 1, 42, cy + 6, fill=TEAL, r=0.8)
    l.rect(43.5, cy + 1, 47, cy + 8.5, fill=TEAL, r=0.8)
    c.paste(l, angle=45, center=(25, 25))
    centre_content(c)
    return c.save(out)


def wiper(out):
    c = Canvas(24, 24)
    l = c.layer()
    # eraser block, tilted: teal rubber end, navy sleeve
    l.rect(3.5, 7.75, 11, 16.25, fill=TEAL, r=1.6)
    l.rect(10, 7.75, 20.5, 16.25, fill=NAVY, r=1.6)
    l.rect(10, 7.75, 12, 16.25, fill=NAVY)
    c.paste(l, angle=-42, center=(12, 12))
    centre_content(c)
    # shift up to leave room for the wiped line
    img = c.img
    c.img = Image.new("RGBA", img.size, (0, 0, 0, 0))
    c.img.alpha_composite(img, dest=(round(0.8 * SS), round(-2.2 * SS)))
    l = c.layer()
    l.line([(2.5, 21.6), (21.5, 21.6)], TEAL, 1.6)
    c.paste(l)
    return c.save(out)


def refresh(out):
    c = Canvas(32, 32)
    l = c.layer()
    r, w = 10.5, 3.0
    # two arcs chasing each other clockwise
    for start, color in ((200, NAVY), (20, TEAL)):
        end = start + 125
        l.arc(16, 16, r, start, end, w, color, caps=False)
        p = arc_point(16, 16, r, start)
        l.circle(p[0], p[1], w / 2, fill=color)
        a = math.radians(end)
        tip = arc_point(16, 16, r, end + 24)
        l.arrow_head(tip, (-math.sin(a), math.cos(a)), 7.0, 5.2, color)
    c.paste(l)
    return c.save(out)


def readout(out):
    c = Canvas(32, 32)
    l = c.layer()
    # the module: a small chip with pins on both sides
    l.rect(2.5, 7.5, 13, 24.5, fill=NAVY, r=1.8)
    for y in (10.5, 14.5, 18.5, 22.5):
        l.rect(0.6, y - 0.85, 3, y + 0.85, fill=NAVY, r=0.4)
        l.rect(12.5, y - 0.85, 14.9, y + 0.85, fill=NAVY, r=0.4)
    l.circle(5.4, 10.4, 1.1, fill=WHITE)
    # the arrow out of it
    l.line([(14.5, 16), (17.6, 16)], TEAL, 2.8)
    l.arrow_head((22.2, 16), (1, 0), 5.0, 4.4, TEAL)
    # into a list
    for y in (8.5, 13.5, 18.5, 23.5):
        l.circle(24.6, y, 1.35, fill=NAVY)
        l.line([(27.6, y), (30.4, y)], NAVY, 2.3)
    c.paste(l)
    return c.save(out)


def monitor(out):
    c = Canvas(32, 32)
    l = c.layer()
    # screen
    l.rect(1.5, 4, 30.5, 23.5, fill=NAVY, r=2.5)
    l.rect(3.8, 6.3, 28.2, 21.2, fill=WHITE, r=1.0)
    # stand
    l.poly([(13.5, 23), (18.5, 23), (19.5, 27.5), (12.5, 27.5)], NAVY)
    l.rect(9, 27, 23, 29.2, fill=NAVY, r=1.1)
    # bus telegram as a square wave
    wave = [(5.5, 17.5), (8.5, 17.5), (8.5, 10), (12, 10), (12, 17.5),
            (14.5, 17.5), (14.5, 10), (16.5, 10), (16.5, 17.5), (20, 17.5),
            (20, 10), (23.5, 10), (23.5, 17.5), (26.5, 17.5)]
    l.d.line([(l._s(x), l._s(y)) for x, y in wave], fill=TEAL,
             width=l._s(1.9), joint="curve")
    c.paste(l)
    return c.save(out)


def small_screen(l, x0, y0, w, h, frame, face):
    l.rect(x0, y0, x0 + w, y0 + h, fill=frame, r=1.6)
    l.rect(x0 + 1.6, y0 + 1.6, x0 + w - 1.6, y0 + h - 1.6, fill=face, r=0.6)
    cx = x0 + w / 2
    l.rect(cx - 1.2, y0 + h - 0.5, cx + 1.2, y0 + h + 2.2, fill=frame)
    l.rect(cx - 4, y0 + h + 1.8, cx + 4, y0 + h + 3.4, fill=frame, r=0.8)


def anydesk(out):
    c = Canvas(32, 32)
    l = c.layer()
    # remote assistance: our screen and theirs, with traffic both ways
    small_screen(l, 0.5, 12.5, 14.5, 12, NAVY, WHITE)
    small_screen(l, 17, 12.5, 14.5, 12, NAVY, WHITE)
    l.line([(4.5, 3.8), (22.5, 3.8)], TEAL, 2.3)
    l.arrow_head((27.8, 3.8), (1, 0), 5.3, 4.0, TEAL)
    l.line([(27.5, 9.2), (9.5, 9.2)], TEAL, 2.3)
    l.arrow_head((4.2, 9.2), (-1, 0), 5.3, 4.0, TEAL)
    c.paste(l)
    return c.save(out)


def app_icon(out):
    c = Canvas(64, 64)
    l = c.layer()
    # navy tile with white keys, one teal key: the logo keypad on a tile
    l.rect(2, 2, 62, 62, fill=NAVY, r=13)
    kw, kh, g = 12, 9, 3
    gw, gh = 3 * kw + 2 * g, 4 * kh + 3 * g
    keypad_grid(l, (64 - gw) / 2, (64 - gh) / 2, kw, kh, g, WHITE,
                TEAL_LIGHT, (3, 2), radius=2.4)
    c.paste(l)
    return c.save(out)


def overlay(out, progress=0.7):
    c = Canvas(128, 128)
    l = c.layer()
    # white disc so the picture stands out on the dimmed window behind it
    l.circle(64, 64, 62, fill=(255, 255, 255, 235))
    # progress track and arc, starting at 12 o'clock
    l.ring(64, 64, 52, 8, (218, 228, 233, 255))
    l.arc(64, 64, 52, -90, -90 + 360 * progress, 8, TEAL)
    kw, kh, g = 15, 11, 4
    gw, gh = 3 * kw + 2 * g, 4 * kh + 3 * g
    keypad_grid(l, (128 - gw) / 2, (128 - gh) / 2, kw, kh, g, NAVY,
                TEAL, (3, 2), radius=3)
    c.paste(l)
    return c.save(out)


PICTURES = [
    ("logo.png", logo),
    ("connected.png", connected),
    ("disconnected.png", disconnected),
    ("update-ok.png", update_ok),
    ("update-nok.png", update_nok),
    ("module-pyx.png", module_pyx),
    ("module-woj.png", module_woj),
    ("key.png", key),
    ("wiper.png", wiper),
    ("refresh.png", refresh),
    ("readout.png", readout),
    ("monitor.png", monitor),
    ("anydesk.png", anydesk),
    ("app-icon.png", app_icon),
    ("overlay.png", overlay),
]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in PICTURES:
        path = os.path.join(out_dir, name)
        im = draw(path)
        print(f"{name:18} {im.size[0]}x{im.size[1]}  {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
