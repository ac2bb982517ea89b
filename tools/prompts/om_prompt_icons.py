#!/usr/bin/python3
"""Draws the 3D font's button-prompt icons and writes them as a C++ source.

    om_prompt_icons.py --font BOLD.ttf --out-dir DIR --source FILE.cpp

Every icon is a 128 by 128 RGBA PNG of our own: keyboard keys as light key
caps with their label, pad buttons as the pad family's shapes and colours.
The PNGs go to DIR (for pngcheck and for people to look at); FILE.cpp holds
them as byte arrays in the table om_prompt_icons, sorted by name, as
game/font3d.h declares it. The build runs this, so nothing generated is kept
in the tree.
"""
import argparse
import io
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SIZE = 128

KEY_LABELS = {
    "alt": "ALT", "apostrophe": "'", "backspace": "BKSP", "bracket_close": "]", "bracket_open": "[",
    "capslock": "CAPS", "comma": ",", "ctrl": "CTRL", "delete": "DEL", "end": "END", "enter": "ENTER",
    "equals": "=", "escape": "ESC", "home": "HOME", "insert": "INS", "minus": "-", "numlock": "NUM",
    "numpad_enter": "ENT", "numpad_plus": "+", "page_down": "PG DN", "page_up": "PG UP", "pause": "PAUSE",
    "period": ".", "printscreen": "PRT SC", "scroll_lock": "SCRL", "semicolon": ";", "shift": "SHIFT",
    "slash_back": "\\", "slash_forward": "/", "space": "SPACE", "tab": "TAB", "tilde": "~", "win": "WIN",
}
ARROWS = ("arrow_down", "arrow_left", "arrow_right", "arrow_up")


def keyboard_names():
    names = [str(d) for d in range(10)] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    names += ["f%d" % n for n in range(1, 13)]
    names += sorted(list(KEY_LABELS) + list(ARROWS))
    return ["keyboard_" + n for n in names]


# Pad icons: name -> (shape, label, fill colour). Shapes: "face" a round
# button, "bumper" a wide rounded bar, "trigger" a tall rounded block,
# "small" a small round button, "stick" a stick seen from above, "dpad_*"
# the cross with one arm lit, "paddle" a rear paddle.
XBOX = {
    "xbox_button_color_a": ("face", "A", (96, 176, 64)),
    "xbox_button_color_b": ("face", "B", (208, 48, 48)),
    "xbox_button_color_x": ("face", "X", (48, 112, 208)),
    "xbox_button_color_y": ("face", "Y", (224, 176, 32)),
    "xbox_button_menu": ("small", "\u2261", (64, 64, 64)),
    "xbox_button_share": ("small", "^", (64, 64, 64)),
    "xbox_button_view": ("small", "[]", (64, 64, 64)),
    "xbox_elite_paddle_bottom_left": ("paddle", "P3", (64, 64, 64)),
    "xbox_elite_paddle_bottom_right": ("paddle", "P4", (64, 64, 64)),
    "xbox_elite_paddle_top_left": ("paddle", "P1", (64, 64, 64)),
    "xbox_elite_paddle_top_right": ("paddle", "P2", (64, 64, 64)),
    "xbox_lb": ("bumper", "LB", (64, 64, 64)),
    "xbox_ls": ("stick", "LS", (64, 64, 64)),
    "xbox_lt": ("trigger", "LT", (64, 64, 64)),
    "xbox_rb": ("bumper", "RB", (64, 64, 64)),
    "xbox_rs": ("stick", "RS", (64, 64, 64)),
    "xbox_rt": ("trigger", "RT", (64, 64, 64)),
}
SWITCH = {
    "switch_button_a": ("face", "A", (72, 72, 72)),
    "switch_button_b": ("face", "B", (72, 72, 72)),
    "switch_button_x": ("face", "X", (72, 72, 72)),
    "switch_button_y": ("face", "Y", (72, 72, 72)),
    "switch_button_home": ("small", "H", (72, 72, 72)),
    "switch_button_minus": ("small", "-", (72, 72, 72)),
    "switch_button_plus": ("small", "+", (72, 72, 72)),
    "switch_button_l": ("bumper", "L", (72, 72, 72)),
    "switch_button_r": ("bumper", "R", (72, 72, 72)),
    "switch_button_zl": ("trigger", "ZL", (72, 72, 72)),
    "switch_button_zr": ("trigger", "ZR", (72, 72, 72)),
    "switch_stick_l_press": ("stick", "L", (72, 72, 72)),
    "switch_stick_r_press": ("stick", "R", (72, 72, 72)),
}
DECK = {
    "steamdeck_button_a": ("face", "A", (40, 40, 48)),
    "steamdeck_button_b": ("face", "B", (40, 40, 48)),
    "steamdeck_button_x": ("face", "X", (40, 40, 48)),
    "steamdeck_button_y": ("face", "Y", (40, 40, 48)),
    "steamdeck_button_l1": ("bumper", "L1", (40, 40, 48)),
    "steamdeck_button_r1": ("bumper", "R1", (40, 40, 48)),
    "steamdeck_button_l2": ("trigger", "L2", (40, 40, 48)),
    "steamdeck_button_r2": ("trigger", "R2", (40, 40, 48)),
    "steamdeck_button_l4": ("paddle", "L4", (40, 40, 48)),
    "steamdeck_button_l5": ("paddle", "L5", (40, 40, 48)),
    "steamdeck_button_r4": ("paddle", "R4", (40, 40, 48)),
    "steamdeck_button_r5": ("paddle", "R5", (40, 40, 48)),
    "steamdeck_button_options": ("small", "\u2261", (40, 40, 48)),
    "steamdeck_button_view": ("small", "[]", (40, 40, 48)),
    "steamdeck_button_quickaccess": ("small", "...", (40, 40, 48)),
    "steamdeck_stick_l_press": ("stick", "L3", (40, 40, 48)),
    "steamdeck_stick_r_press": ("stick", "R3", (40, 40, 48)),
}
DPADS = {"xbox": (64, 64, 64), "switch": (72, 72, 72), "steamdeck": (40, 40, 48)}


def pad_icons():
    icons = dict(XBOX)
    icons.update(SWITCH)
    icons.update(DECK)
    for family, colour in DPADS.items():
        for d in ("down", "left", "right", "up"):
            icons["%s_dpad_%s" % (family, d)] = ("dpad_" + d, "", colour)
    return icons


def fitted_font(path, text, room, start):
    size = start
    while size > 12:
        font = ImageFont.truetype(path, size)
        box = font.getbbox(text)
        if box[2] - box[0] <= room:
            return font
        size -= 4
    return ImageFont.truetype(path, size)


def centred_text(draw, font_path, text, centre, room, start, fill):
    if not text:
        return
    font = fitted_font(font_path, text, room, start)
    draw.text(centre, text, font=font, fill=fill, anchor="mm")


def arrow(draw, direction, centre, r, fill):
    cx, cy = centre
    pts = {
        "up": [(cx, cy - r), (cx + r, cy + r * 0.6), (cx - r, cy + r * 0.6)],
        "down": [(cx, cy + r), (cx + r, cy - r * 0.6), (cx - r, cy - r * 0.6)],
        "left": [(cx - r, cy), (cx + r * 0.6, cy - r), (cx + r * 0.6, cy + r)],
        "right": [(cx + r, cy), (cx - r * 0.6, cy - r), (cx - r * 0.6, cy + r)],
    }[direction]
    draw.polygon(pts, fill=fill)


def key_icon(name, font_path):
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # A key cap: a dark edge, a light face a little above it.
    d.rounded_rectangle((6, 10, 121, 121), radius=18, fill=(90, 90, 98, 255))
    d.rounded_rectangle((10, 6, 117, 108), radius=16, fill=(236, 236, 240, 255))
    key = name[len("keyboard_"):]
    ink = (32, 32, 40, 255)
    if key in ARROWS:
        arrow(d, key.split("_")[1], (64, 57), 28, ink)
    else:
        label = KEY_LABELS.get(key, key.upper())
        centred_text(d, font_path, label, (64, 57), 92, 72, ink)
    return img


def pad_icon(shape, label, colour, font_path):
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    fill = colour + (255,)
    white = (250, 250, 250, 255)
    if shape == "face":
        d.ellipse((6, 6, 121, 121), fill=(20, 20, 24, 255))
        d.ellipse((12, 12, 115, 115), fill=fill)
        centred_text(d, font_path, label, (64, 64), 80, 76, white)
    elif shape == "small":
        d.ellipse((22, 22, 105, 105), fill=(20, 20, 24, 255))
        d.ellipse((27, 27, 100, 100), fill=fill)
        centred_text(d, font_path, label, (64, 64), 56, 48, white)
    elif shape == "bumper":
        d.rounded_rectangle((4, 34, 123, 93), radius=26, fill=(20, 20, 24, 255))
        d.rounded_rectangle((9, 39, 118, 88), radius=22, fill=fill)
        centred_text(d, font_path, label, (64, 64), 90, 44, white)
    elif shape == "trigger":
        d.rounded_rectangle((22, 4, 105, 123), radius=30, fill=(20, 20, 24, 255))
        d.rounded_rectangle((27, 9, 100, 118), radius=26, fill=fill)
        centred_text(d, font_path, label, (64, 70), 64, 44, white)
    elif shape == "paddle":
        d.rounded_rectangle((30, 6, 97, 121), radius=20, fill=(20, 20, 24, 255))
        d.rounded_rectangle((35, 11, 92, 116), radius=16, fill=fill)
        centred_text(d, font_path, label, (64, 64), 50, 40, white)
    elif shape == "stick":
        d.ellipse((4, 4, 123, 123), fill=(20, 20, 24, 255))
        d.ellipse((14, 14, 113, 113), fill=fill)
        d.ellipse((34, 34, 93, 93), outline=white, width=4)
        centred_text(d, font_path, label, (64, 64), 48, 36, white)
        # Pressed in: the arrow under it.
        arrow(d, "down", (64, 118), 8, white)
    elif shape.startswith("dpad_"):
        lit = shape[len("dpad_"):]
        dark = (20, 20, 24, 255)
        d.rectangle((44, 4, 83, 123), fill=dark)
        d.rectangle((4, 44, 123, 83), fill=dark)
        arms = {"up": (48, 8, 79, 48), "down": (48, 79, 79, 119), "left": (8, 48, 48, 79),
                "right": (79, 48, 119, 79)}
        for arm, box in arms.items():
            d.rectangle(box, fill=white if arm == lit else fill)
        d.rectangle((48, 48, 79, 79), fill=fill)
    else:
        raise SystemExit("om_prompt_icons: unknown shape " + shape)
    return img


def png_bytes(img):
    out = io.BytesIO()
    img.save(out, format="PNG", optimize=True)
    return out.getvalue()


def all_icons(font_path):
    icons = {}
    for name in keyboard_names():
        icons[name] = key_icon(name, font_path)
    for name, (shape, label, colour) in pad_icons().items():
        icons[name] = pad_icon(shape, label, colour, font_path)
    return icons


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--font", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--source", required=True)
    a = ap.parse_args()
    icons = all_icons(a.font)
    if len(icons) != 144:
        sys.exit("om_prompt_icons: %d icons, expected 144" % len(icons))
    os.makedirs(a.out_dir, exist_ok=True)
    names = sorted(icons)
    text = ["// Written by tools/prompts/om_prompt_icons.py at build time: do not edit.",
            '#include "game/font3d.h"', ""]
    for i, name in enumerate(names):
        data = png_bytes(icons[name])
        write_if_changed(os.path.join(a.out_dir, name + ".png"), data)
        body = ",".join("0x%02x" % b for b in data)
        lines = [body[k:k + 120] for k in range(0, len(body), 120)]
        text.append("static const unsigned char icon%d[%d] = {\n%s};" % (i, len(data), "\n".join(lines)))
    text.append("")
    text.append("extern const om_prompt_icon_s om_prompt_icons[] = {")
    for i, name in enumerate(names):
        text.append('    {"%s", icon%d, sizeof icon%d},' % (name, i, i))
    text.append("};")
    text.append("extern const int om_prompt_icons_count = %d;" % len(names))
    write_if_changed(a.source, ("\n".join(text) + "\n").encode())


if __name__ == "__main__":
    main()
