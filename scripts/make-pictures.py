#!/usr/bin/env python3
"""Draws the program's pictures: SVG sources in resources/pictures/svg/, PNG renders beside them
(1x and @2x, which Qt picks on high-density screens), the tray and program icon in several sizes, and
the contacts' default picture resources/no_picture.jpg.

Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (for the JPEG). Run from anywhere:
    python3 scripts/make-pictures.py
The output is committed; the build only copies it.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PICTURES = os.path.join(ROOT, "resources", "pictures")
SOURCES = os.path.join(PICTURES, "svg")

# One palette for every picture: a blue accent, a slate ink for neutral glyphs, status colours only
# where a state must be told apart at a glance.
ACCENT = "#1f6fd1"
ACCENT_HOVER = "#3d8ff2"
ACCENT_DARK = "#15529c"
INK = "#4a5768"
GREY = "#98a3b1"
GREEN = "#2ea44f"
RED = "#d9443f"
WHITE = "#ffffff"


def svg(body, size=24, width=None, height=None):
    w = width or size
    h = height or size
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
        f"{body}\n</svg>\n"
    )


def tile(fill):
    """The rounded square behind the header and page icons; it keeps them readable on any button colour."""
    return f'<rect x="1" y="1" width="22" height="22" rx="5" fill="{fill}"/>'


# ---- glyphs in a 24 x 24 box, drawn in one colour -------------------------------------------------------


def glyph_person(c, cx=12.0, top=4.5, scale=1.0):
    r = 3.4 * scale
    hy = top + r
    sw = 6.6 * scale
    sy = hy + r + 1.4 * scale
    by = sy + 5.6 * scale
    return (
        f'<circle cx="{cx}" cy="{hy:.2f}" r="{r:.2f}" fill="{c}"/>'
        f'<path d="M{cx - sw:.2f} {by:.2f} C{cx - sw:.2f} {sy + 0.6:.2f} {cx - 3.4 * scale:.2f} {sy:.2f} {cx:.2f} {sy:.2f}'
        f' S{cx + sw:.2f} {sy + 0.6:.2f} {cx + sw:.2f} {by:.2f} Z" fill="{c}"/>'
    )


def glyph_database(c, hole):
    return (
        f'<path d="M6 6.8 V17.2 C6 18.8 8.7 20 12 20 S18 18.8 18 17.2 V6.8 Z" fill="{c}"/>'
        f'<ellipse cx="12" cy="6.8" rx="6" ry="2.6" fill="{c}"/>'
        f'<path d="M6 6.8 C6 8.4 8.7 9.6 12 9.6 S18 8.4 18 6.8" fill="none" stroke="{hole}" stroke-width="1.1"/>'
        f'<path d="M6 11.3 C6 12.9 8.7 14.1 12 14.1 S18 12.9 18 11.3" fill="none" stroke="{hole}" stroke-width="1.1"/>'
        f'<path d="M6 15.6 C6 17.2 8.7 18.4 12 18.4 S18 17.2 18 15.6" fill="none" stroke="{hole}" stroke-width="1.1"/>'
    )


def glyph_gear(c, cx=12.0, cy=12.0, outer=7.4, inner=5.4, hole=2.5, teeth=8):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step - math.pi / 2
        # each tooth: a flat top between two flanks, then the root between teeth
        for da, r in ((-0.30, inner), (-0.17, outer), (0.17, outer), (0.30, inner)):
            pts.append((cx + r * math.cos(a + da * step * 1.6), cy + r * math.sin(a + da * step * 1.6)))
    d = "M" + " L".join(f"{x:.2f} {y:.2f}" for x, y in pts) + " Z"
    d += f" M{cx + hole:.2f} {cy} A{hole} {hole} 0 1 0 {cx - hole:.2f} {cy} A{hole} {hole} 0 1 0 {cx + hole:.2f} {cy} Z"
    return f'<path d="{d}" fill="{c}" fill-rule="evenodd"/>'


def glyph_question(c):
    return (
        f'<path d="M8.9 9.3 C8.9 7.3 10.3 5.8 12.2 5.8 C14.1 5.8 15.4 7.1 15.4 8.8 C15.4 10.4 14.4 11.1 13.4 11.8'
        f' C12.6 12.4 12.1 12.9 12.1 14.3" fill="none" stroke="{c}" stroke-width="2.5" stroke-linecap="round"'
        f' stroke-linejoin="round"/>'
        f'<circle cx="12.1" cy="18.2" r="1.6" fill="{c}"/>'
    )


def glyph_plus(c, cx=12.0, cy=12.0, arm=6.0, w=2.8):
    return (
        f'<rect x="{cx - w / 2:.2f}" y="{cy - arm:.2f}" width="{w}" height="{2 * arm}" rx="{w / 2:.2f}" fill="{c}"/>'
        f'<rect x="{cx - arm:.2f}" y="{cy - w / 2:.2f}" width="{2 * arm}" height="{w}" rx="{w / 2:.2f}" fill="{c}"/>'
    )


def glyph_handset(c, transform=""):
    # A handset lying on a diagonal: ear piece at the top left, mouth piece at the bottom right, joined by
    # a curved grip that bulges towards the bottom left.
    t = f' transform="{transform}"' if transform else ""
    return (
        f'<g{t}>'
        f'<path d="M6.2 4.6 L9.3 4.1 C9.8 4.0 10.2 4.3 10.3 4.8 L11.0 8.1 C11.1 8.6 10.8 9.0 10.4 9.2 L8.6 10.0'
        f' C9.6 12.3 11.7 14.4 14.0 15.4 L14.8 13.6 C15.0 13.2 15.4 12.9 15.9 13.0 L19.2 13.7 C19.7 13.8 20.0 14.2'
        f' 19.9 14.7 L19.4 17.8 C19.3 18.6 18.6 19.2 17.8 19.1 C11.0 18.6 5.4 13.0 4.9 6.2 C4.8 5.4 5.4 4.7 6.2 4.6 Z"'
        f' fill="{c}"/></g>'
    )


def glyph_calendar(c, cut):
    cells = "".join(
        f'<rect x="{7.2 + 3.4 * col:.1f}" y="{11.6 + 3.0 * row:.1f}" width="2.2" height="1.9" rx="0.4" fill="{cut}"/>'
        for row in range(2)
        for col in range(3)
        if not (row == 1 and col == 2)
    )
    return (
        f'<rect x="4.8" y="6.2" width="14.4" height="13.2" rx="2" fill="{c}"/>'
        f'<rect x="4.8" y="9.6" width="14.4" height="0.9" fill="{cut}"/>'
        f'<rect x="7.6" y="4" width="2.2" height="4.4" rx="1.1" fill="{c}" stroke="{cut}" stroke-width="0.9"/>'
        f'<rect x="14.2" y="4" width="2.2" height="4.4" rx="1.1" fill="{c}" stroke="{cut}" stroke-width="0.9"/>'
        f"{cells}"
    )


def glyph_envelope(c, cut):
    return (
        f'<rect x="4.2" y="6.8" width="15.6" height="10.8" rx="1.6" fill="{c}"/>'
        f'<path d="M5.2 8 L12 13.2 L18.8 8" fill="none" stroke="{cut}" stroke-width="1.4" stroke-linecap="round"'
        f' stroke-linejoin="round"/>'
    )


def glyph_clock(c):
    return (
        f'<circle cx="12" cy="12" r="7.6" fill="none" stroke="{c}" stroke-width="2.2"/>'
        f'<path d="M12 7.6 V12 L15.2 14" fill="none" stroke="{c}" stroke-width="2.2" stroke-linecap="round"'
        f' stroke-linejoin="round"/>'
    )


def glyph_magnifier(c, cx=10.5, cy=10.5, r=5.0, w=2.2):
    hx = cx + r * 0.72
    return (
        f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{c}" stroke-width="{w}"/>'
        f'<path d="M{hx + 0.6:.2f} {hx + 0.6 - cx + cy:.2f} L{hx + 5.2:.2f} {hx + 5.2 - cx + cy:.2f}" stroke="{c}"'
        f' stroke-width="{w + 0.6}" stroke-linecap="round"/>'
    )


def badge_plus(cx=17.5, cy=17.5):
    """A small plus badge for the 'create' commands, ringed in white to stand off the glyph under it."""
    return (
        f'<circle cx="{cx}" cy="{cy}" r="5.4" fill="{WHITE}"/>'
        f'<circle cx="{cx}" cy="{cy}" r="4.4" fill="{GREEN}"/>'
        + glyph_plus(WHITE, cx, cy, arm=2.6, w=1.6)
    )


# ---- the pictures -------------------------------------------------------------------------------------


def header_icons():
    out = {}
    for name, draw in (
        ("data", lambda fill: glyph_database(WHITE, fill)),
        ("settings", lambda fill: glyph_gear(WHITE)),
        ("help", lambda fill: glyph_question(WHITE)),
        ("new", lambda fill: glyph_plus(WHITE)),
    ):
        out[name] = svg(tile(ACCENT) + draw(ACCENT))
        out[name + "_hover"] = svg(tile(ACCENT_HOVER) + draw(ACCENT_HOVER))
    # The "Create" button is itself blue: a white plus in a ring, no tile.
    out["create"] = svg(
        f'<circle cx="12" cy="12" r="9" fill="none" stroke="{WHITE}" stroke-width="2"/>'
        + glyph_plus(WHITE, arm=4.6, w=2.4)
    )
    return out


def page_icons():
    return {
        "contacts": svg(tile(ACCENT) + glyph_person(WHITE, top=4.6)),
        "calls": svg(tile(ACCENT) + glyph_handset(WHITE)),
        "calendar": svg(tile(ACCENT) + glyph_calendar(WHITE, ACCENT)),
        "email": svg(tile(ACCENT) + glyph_envelope(WHITE, ACCENT)),
    }


def modem_body(fill, led):
    return (
        f'<rect x="2.5" y="11" width="19" height="8" rx="2.2" fill="{fill}"/>'
        f'<rect x="4.5" y="19" width="3" height="1.8" rx="0.6" fill="{fill}"/>'
        f'<rect x="16.5" y="19" width="3" height="1.8" rx="0.6" fill="{fill}"/>'
        f'<circle cx="6.8" cy="15" r="1.3" fill="{led}"/>'
        f'<circle cx="10.6" cy="15" r="1.3" fill="{led}"/>'
        f'<rect x="13.4" y="14.2" width="5.6" height="1.6" rx="0.8" fill="{WHITE}" opacity="0.55"/>'
    )


def modem_icons():
    arcs = (
        f'<path d="M8.2 8.2 A5.4 5.4 0 0 1 15.8 8.2" fill="none" stroke="{ACCENT}" stroke-width="1.8"'
        f' stroke-linecap="round"/>'
        f'<path d="M5.4 5.6 A9.2 9.2 0 0 1 18.6 5.6" fill="none" stroke="{ACCENT}" stroke-width="1.8"'
        f' stroke-linecap="round"/>'
    )
    cross = (
        f'<circle cx="17.6" cy="6.4" r="5" fill="{RED}"/>'
        f'<path d="M15.5 4.3 L19.7 8.5 M19.7 4.3 L15.5 8.5" stroke="{WHITE}" stroke-width="1.7"'
        f' stroke-linecap="round"/>'
    )
    return {
        "modem_connected": svg(arcs + modem_body(ACCENT, "#7ee29a")),
        "modem_disconnected": svg(modem_body(GREY, "#d5dbe2") + cross),
    }


def ring_arcs(cx, cy, radii, width, colour):
    """The ring of an incoming call: arcs to the upper right of a centre point."""
    out = []
    for i, r in enumerate(radii):
        a0, a1 = math.radians(-72), math.radians(-8)
        x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
        x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
        opacity = "" if i == 0 else ' opacity="0.75"'
        out.append(
            f'<path d="M{x0:.2f} {y0:.2f} A{r} {r} 0 0 1 {x1:.2f} {y1:.2f}" fill="none" stroke="{colour}"'
            f' stroke-width="{width}" stroke-linecap="round"{opacity}/>'
        )
    return "".join(out)


def program_icon():
    """The program's own picture: a contact on a blue tile, with the ring of an incoming call."""
    return svg(
        f'<rect x="2" y="2" width="44" height="44" rx="10" fill="{ACCENT}"/>'
        f'<circle cx="19" cy="19" r="7" fill="{WHITE}"/>'
        f'<path d="M6 39.5 C6 31.5 11.8 28 19 28 S32 31.5 32 39.5 C32 40.3 31.4 41 30.5 41 L7.5 41'
        f' C6.6 41 6 40.3 6 39.5 Z" fill="{WHITE}"/>'
        + ring_arcs(27, 21, (8, 14), 3, WHITE),
        size=48,
    )


def program_icon_small():
    """The same picture for 16 to 24 pixels: fewer, thicker shapes."""
    return svg(
        f'<rect x="1" y="1" width="22" height="22" rx="5" fill="{ACCENT}"/>'
        f'<circle cx="9.5" cy="9.5" r="3.8" fill="{WHITE}"/>'
        f'<path d="M3 20 C3 15.8 5.8 14.3 9.5 14.3 S16 15.8 16 20 Z" fill="{WHITE}"/>'
        + ring_arcs(11.5, 10.5, (6.2,), 2, WHITE)
    )


def call_window_icons():
    card = (
        f'<rect x="3" y="5" width="18" height="14" rx="2.2" fill="none" stroke="{ACCENT}" stroke-width="1.8"/>'
        + glyph_person(ACCENT, cx=9, top=7.6, scale=0.62)
        + f'<rect x="13" y="9.2" width="5.4" height="1.7" rx="0.85" fill="{ACCENT}"/>'
        f'<rect x="13" y="12.6" width="5.4" height="1.7" rx="0.85" fill="{ACCENT}"/>'
    )
    return {
        # the three label pictures: number, date and time, contact name
        "call_number": svg(glyph_handset(ACCENT)),
        "call_time": svg(glyph_clock(ACCENT)),
        "call_person": svg(glyph_person(ACCENT, top=3.6, scale=1.1)),
        # the four buttons: create contact, view contact, create appointment, look the caller up
        "call_create_contact": svg(glyph_person(ACCENT, cx=10, top=3.4, scale=1.0) + badge_plus()),
        "call_view_contact": svg(card),
        "call_create_appointment": svg(glyph_calendar(ACCENT, WHITE) + badge_plus()),
        "call_lookup": svg(
            glyph_person(ACCENT, cx=9.5, top=3.2, scale=0.9)
            + f'<circle cx="15.6" cy="15.2" r="4.9" fill="{WHITE}"/>'
            + glyph_magnifier(INK, cx=15, cy=14.6, r=3.4, w=1.8)
        ),
    }


def small_icons():
    return {
        # sort marks of the list titles, 12 x 7 pixels: image 0 descending, image 1 ascending
        "sort_desc": svg(f'<path d="M1.5 1.2 L10.5 1.2 L6 6.2 Z" fill="{INK}"/>', width=12, height=7),
        "sort_asc": svg(f'<path d="M1.5 5.8 L10.5 5.8 L6 0.8 Z" fill="{INK}"/>', width=12, height=7),
        # the two looks of a search box's button: search, and clear the search
        "search": svg(glyph_magnifier(INK, cx=10, cy=10, r=5.4, w=2.3)),
        "clear": svg(
            f'<circle cx="12" cy="12" r="8.5" fill="{GREY}"/>'
            f'<path d="M8.8 8.8 L15.2 15.2 M15.2 8.8 L8.8 15.2" stroke="{WHITE}" stroke-width="2.2"'
            f' stroke-linecap="round"/>'
        ),
    }


def mail_icons():
    return {
        # the message list's ImageList2, 14 x 14: image 0 low priority, image 1 high priority, image 2 files
        "mail_priority_low": svg(
            f'<path d="M7 12.6 L2.4 7.4 H5.2 V1.6 H8.8 V7.4 H11.6 Z" fill="{ACCENT}"/>', width=14, height=14
        ),
        "mail_priority_high": svg(
            f'<rect x="5.3" y="1.2" width="3.4" height="8" rx="1.2" fill="{RED}"/>'
            f'<circle cx="7" cy="11.6" r="1.8" fill="{RED}"/>',
            width=14,
            height=14,
        ),
        "mail_attachment": svg(
            f'<path d="M9.6 4.2 V9.8 C9.6 11.4 8.4 12.6 7 12.6 S4.4 11.4 4.4 9.8 V3.6 C4.4 2.4 5.2 1.4 6.4 1.4'
            f' S8.4 2.4 8.4 3.6 V9.4 C8.4 10.1 7.8 10.6 7 10.6 S5.6 10.1 5.6 9.4 V4.4" fill="none"'
            f' stroke="{INK}" stroke-width="1.25" stroke-linecap="round"/>',
            width=14,
            height=14,
        ),
        # the e-mail page's Previous and Next buttons, 16 x 16
        "mail_previous": svg(
            f'<path d="M3.2 10.6 L8 5.4 L12.8 10.6" fill="none" stroke="{INK}" stroke-width="2.2"'
            f' stroke-linecap="round" stroke-linejoin="round"/>',
            size=16,
        ),
        "mail_next": svg(
            f'<path d="M3.2 5.4 L8 10.6 L12.8 5.4" fill="none" stroke="{INK}" stroke-width="2.2"'
            f' stroke-linecap="round" stroke-linejoin="round"/>',
            size=16,
        ),
    }


def no_picture():
    return svg(
        '<rect width="200" height="200" fill="#eef2f7"/>'
        '<circle cx="100" cy="100" r="82" fill="#dfe6ee"/>'
        '<circle cx="100" cy="78" r="30" fill="#b7c3d1"/>'
        '<path d="M42 160 C42 128 66 114 100 114 S158 128 158 160 C158 163 156 165 153 165 L47 165'
        ' C44 165 42 163 42 160 Z" fill="#b7c3d1"/>',
        size=200,
    )


# ---- rendering ---------------------------------------------------------------------------------------


def need(tool):
    path = shutil.which(tool)
    if not path:
        sys.exit(f"make-pictures: {tool} is missing (apt-get install librsvg2-bin imagemagick)")
    return path


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def render(source, target, width, height):
    subprocess.run([need("rsvg-convert"), "-w", str(width), "-h", str(height), "-o", target, source], check=True)


def main():
    os.makedirs(SOURCES, exist_ok=True)
    # name -> (SVG text, width, height) of the 1x render
    pictures = {}
    for group in (header_icons(), page_icons(), modem_icons(), call_window_icons(), small_icons()):
        pictures.update({name: (text, 24, 24) for name, text in group.items()})
    for name in ("call_number", "call_time", "call_person", "search", "clear"):
        pictures[name] = (pictures[name][0], 16, 16)
    for name in ("sort_asc", "sort_desc"):
        pictures[name] = (pictures[name][0], 12, 7)
    for name, text in mail_icons().items():
        size = 16 if name in ("mail_previous", "mail_next") else 14
        pictures[name] = (text, size, size)

    for name, (text, width, height) in pictures.items():
        src = os.path.join(SOURCES, name + ".svg")
        write(src, text)
        render(src, os.path.join(PICTURES, name + ".png"), width, height)
        render(src, os.path.join(PICTURES, name + "@2x.png"), 2 * width, 2 * height)

    # The modem picture sits in a 15 x 15 box of the status bar: a 16 pixel render stays sharp there.
    for name in ("modem_connected", "modem_disconnected"):
        render(os.path.join(SOURCES, name + ".svg"), os.path.join(PICTURES, name + "_16.png"), 16, 16)

    big = os.path.join(SOURCES, "melvaro.svg")
    small = os.path.join(SOURCES, "melvaro_small.svg")
    write(big, program_icon())
    write(small, program_icon_small())
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        render(small if size <= 24 else big, os.path.join(PICTURES, f"melvaro_{size}.png"), size, size)
    shutil.copyfile(os.path.join(PICTURES, "melvaro_256.png"), os.path.join(PICTURES, "melvaro.png"))

    nop = os.path.join(SOURCES, "no_picture.svg")
    write(nop, no_picture())
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "no_picture.png")
        render(nop, png, 200, 200)
        convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else need("convert")
        subprocess.run(
            [convert, png, "-background", "white", "-alpha", "remove", "-strip", "-sampling-factor", "4:4:4",
             "-quality", "90", os.path.join(ROOT, "resources", "no_picture.jpg")],
            check=True,
        )


if __name__ == "__main__":
    main()
