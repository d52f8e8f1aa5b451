#!/usr/bin/python3
"""Draws the program's pictures into resources/images/ with Pillow (Debian: python3-pil), using
the embedded fonts from resources/fonts/:

- MainBackground.png  1504 x 1120 RGB: window background with the header logo. It is drawn at
  0.75 onto the 1128 x 840 design canvas, so canvas point (x, y) is pixel (4x/3, 4y/3) here.
- Splash.png          1504 x 1120 RGB: black, with the maker's logo in the middle.
- Wordmark.png        448 x 30 RGBA: the product wordmark in white.
- WordmarkAccent.png  448 x 30 RGBA: the same in the accent colour.

Usage: tools/make-artwork.py [output folder]

The pictures in resources/images/ are redrawn in place. An output folder named on the command line
may hold other files: there the pictures go only to names that are free, and nothing is written when
one of them is taken.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.join(HERE, "..", "resources", "fonts")

ACCENT = (0xD3, 0x66, 0xAC)
GREY = (0x4C, 0x4C, 0x4C)
BACKGROUND = (0x16, 0x16, 0x16)
WHITE = (0xFF, 0xFF, 0xFF)

SIZE = (1504, 1120)
SCALE = 4.0 / 3.0   # picture pixels per design pixel


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), size)


def c(v):
    """Design pixels to picture pixels."""
    return int(round(v * SCALE))


def spaced_text(draw, origin, text, fnt, fill, tracking):
    """Draws text letter by letter with extra space between letters; returns the end x."""
    x, y = origin
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill)
        x += draw.textlength(ch, font=fnt) + tracking
    return x - tracking


def spaced_width(draw, text, fnt, tracking):
    return sum(draw.textlength(ch, font=fnt) for ch in text) + tracking * (len(text) - 1)


def glow(size, centre, radius, colour, strength):
    """A soft round wash of colour, as an RGBA layer."""
    layer = Image.new("L", size, 0)
    d = ImageDraw.Draw(layer)
    cx, cy = centre
    d.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=int(255 * strength))
    layer = layer.filter(ImageFilter.GaussianBlur(radius * 0.45))
    wash = Image.new("RGBA", size, colour + (0,))
    wash.putalpha(layer)
    return wash


def draw_mark(draw, box, colour, bar_colour, line):
    """The product mark: a rounded square holding a waveform whose outer bars are trimmed."""
    x0, y0, x1, y1 = box
    w = x1 - x0
    draw.rounded_rectangle(box, radius=w * 0.24, outline=colour, width=line)
    heights = [0.22, 0.50, 0.78, 0.50, 0.22]
    bar_w = w * 0.085
    gap = w * 0.065
    total = len(heights) * bar_w + (len(heights) - 1) * gap
    bx = x0 + (w - total) / 2
    cy = (y0 + y1) / 2
    for i, h in enumerate(heights):
        half = (y1 - y0) * h / 2
        fill = bar_colour if 0 < i < len(heights) - 1 else colour
        draw.rounded_rectangle((bx, cy - half, bx + bar_w, cy + half), radius=bar_w / 2, fill=fill)
        bx += bar_w + gap


def make_background(path):
    w, h = SIZE
    img = Image.new("RGB", SIZE, BACKGROUND)
    px = img.load()
    # A slow vertical falloff keeps the top a little lighter than the bottom.
    for y in range(h):
        t = y / (h - 1)
        v = int(round(0x1C * (1 - t) + 0x12 * t))
        for x in range(w):
            px[x, y] = (v, v, v)
    img = img.convert("RGBA")
    img.alpha_composite(glow(SIZE, (c(150), c(40)), c(300), ACCENT, 0.16))
    img.alpha_composite(glow(SIZE, (c(1110), c(830)), c(260), ACCENT, 0.08))

    d = ImageDraw.Draw(img)
    # A fine dotted grid on the left column gives the surface some texture behind the controls.
    for gy in range(c(120), c(820), c(12)):
        for gx in range(c(30), c(404), c(12)):
            d.point((gx, gy), fill=(0x26, 0x26, 0x26, 255))

    # Header logo inside the header area (design 24, 36, 384 x 72).
    mark = (c(40), c(48), c(88), c(96))
    draw_mark(d, mark, ACCENT, WHITE, max(3, c(3)))
    title = font("Jost-Black.ttf", c(40))
    d.text((c(104), c(72)), "trimwell", font=title, fill=WHITE, anchor="lm")
    tag = font("Montserrat-Medium.ttf", c(12))
    spaced_text(d, (c(106), c(92)), "BY TAMVOX", tag, ACCENT + (255,), c(2.5))
    d.line((c(48), c(118), c(384), c(118)), fill=(0x33, 0x33, 0x33, 255), width=2)

    img.convert("RGB").save(path, optimize=True)


def draw_maker_logo(img, centre, unit):
    """The maker's logo: three nested arcs opening to the right (a voice), a dot, and the name."""
    d = ImageDraw.Draw(img)
    name_x, cy = centre
    # The arcs open to the right, so their centre sits left of the name's centre line.
    cx = name_x - unit * 0.9
    for i, r in enumerate((unit * 0.9, unit * 1.6, unit * 2.3)):
        col = ACCENT if i == 0 else (WHITE if i == 1 else GREY)
        d.arc((cx - r, cy - r, cx + r, cy + r), start=-55, end=55, fill=col, width=int(unit * 0.32))
    dot = unit * 0.42
    d.ellipse((cx - dot, cy - dot, cx + dot, cy + dot), fill=ACCENT)
    name = font("Montserrat-Bold.ttf", int(unit * 1.25))
    tracking = unit * 0.45
    tw = spaced_width(d, "TAMVOX", name, tracking)
    ty = cy + unit * 3.6
    spaced_text(d, (name_x - tw / 2, ty), "TAMVOX", name, WHITE, tracking)
    sub = font("Montserrat-Light.ttf", int(unit * 0.5))
    st = "AUDIO  TOOLS"
    sw = spaced_width(d, st, sub, unit * 0.35)
    spaced_text(d, (name_x - sw / 2, ty + unit * 2.0), st, sub, ACCENT, unit * 0.35)


def make_splash(path):
    img = Image.new("RGB", SIZE, (0, 0, 0))
    draw_maker_logo(img, (SIZE[0] // 2, SIZE[1] // 2 - 110), 40)
    img.save(path, optimize=True)


def make_wordmark(path, colour):
    w, h = 448, 30
    img = Image.new("RGBA", (w, h), colour + (0,))
    d = ImageDraw.Draw(img)
    fnt = font("Jost-Black.ttf", 29)
    text = "TRIMWELL"
    # The letters are spread over the whole width, since the progress fill sweeps across it.
    glyphs = sum(d.textlength(ch, font=fnt) for ch in text)
    tracking = (w - 2 - glyphs) / (len(text) - 1)
    x = 1
    for ch in text:
        d.text((x, h / 2), ch, font=fnt, fill=colour + (255,), anchor="lm")
        x += d.textlength(ch, font=fnt) + tracking
    img.save(path, optimize=True)


def main():
    given = len(sys.argv) > 1
    out = sys.argv[1] if given else os.path.join(HERE, "..", "resources", "images")
    pictures = [
        ("MainBackground.png", make_background),
        ("Splash.png", make_splash),
        ("Wordmark.png", lambda f: make_wordmark(f, WHITE)),
        ("WordmarkAccent.png", lambda f: make_wordmark(f, ACCENT)),
    ]
    if given:
        taken = [name for name, _ in pictures if os.path.lexists(os.path.join(out, name))]
        if taken:
            sys.exit("%s already holds %s; nothing was written" % (out, ", ".join(taken)))
    os.makedirs(out, exist_ok=True)
    for name, make in pictures:
        # "x": a name taken since the look above is refused, not replaced.
        with open(os.path.join(out, name), "xb" if given else "wb") as f:
            make(f)


if __name__ == "__main__":
    main()
