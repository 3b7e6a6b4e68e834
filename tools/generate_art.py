#!/usr/bin/python3
"""Draws every image the game reads from gfx/.

Usage: /usr/bin/python3 tools/generate_art.py [OUTPUT_FOLDER]

Everything is drawn here from rectangles, lines and seeded noise, except the
console glyphs, which come from the public-domain "Fixed" 6x10 font of
Debian's xfonts-base. The same inputs always give byte-identical files: every
random choice comes from a random.Random with a fixed seed, and nothing
depends on the clock, the hash seed or the order of a set.
"""

import gzip
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, PcfFontFile

FONT_FILE = "/usr/share/fonts/X11/misc/6x10.pcf.gz"

MAP_WIDTH = 1600
MAP_HEIGHT = 1200
SPAWN = (100, 100)
# Floor kept clear around the spawn point: the player's 25x25 box and a
# step of 30 pixels in every direction.
SPAWN_CLEARANCE = 12 + 30

PLAYER_CELL = 60
PLAYER_COLUMNS = 72
# Sprites are drawn this many times larger, then turned and shrunk, so that
# their edges come out smooth.
SUPERSAMPLE = 4


def luminance(rgb):
    """Brightness as the asset test measures it (ITU-R 601 weights)."""
    r, g, b = rgb[:3]
    return (299 * r + 587 * g + 114 * b) // 1000


def clamp_byte(value):
    return max(0, min(255, int(round(value))))


# ---------------------------------------------------------------------------
# Image helpers


def rect_box(rect):
    """(x, y, w, h) to the inclusive corner list that ImageDraw wants."""
    x, y, w, h = rect
    return [x, y, x + w - 1, y + h - 1]


def mask_of(rects, size):
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    for rect in rects:
        draw.rectangle(rect_box(rect), fill=255)
    return mask


def shifted(image, dx, dy):
    """The image moved by (dx, dy); uncovered pixels are 0."""
    moved = Image.new(image.mode, image.size, 0)
    moved.paste(image, (dx, dy))
    return moved


def edge_band(mask, dx, dy, width):
    """Pixels of the mask within `width` steps of (dx, dy) from its outside."""
    inner = mask
    for step in range(1, width + 1):
        inner = ImageChops.multiply(inner, shifted(mask, -dx * step, -dy * step))
    return ImageChops.subtract(mask, inner)


def noise(rng, size, cell):
    """Smooth value noise: random bytes on a coarse grid, scaled up bicubically."""
    width, height = size
    grid_width, grid_height = width // cell + 4, height // cell + 4
    coarse = Image.frombytes("L", (grid_width, grid_height), rng.randbytes(grid_width * grid_height))
    fine = coarse.resize((grid_width * cell, grid_height * cell), Image.BICUBIC)
    return fine.crop((cell, cell, cell + width, cell + height))


def grain(rng, size):
    """Per-pixel noise."""
    return Image.frombytes("L", size, rng.randbytes(size[0] * size[1]))


def blend_noise(layers):
    """The weighted average of noise layers given as (image, weight)."""
    result, accumulated = None, 0.0
    for image, weight in layers:
        accumulated += weight
        result = image if result is None else Image.blend(result, image, weight / accumulated)
    return result


def tint(noise_image, base, amplitude):
    """Colours a noise image: 128 gives `base`, 0 and 255 give base -/+ amplitude."""
    channels = []
    for centre, spread in zip(base, amplitude):
        table = [clamp_byte(centre + (value - 128) * spread / 128.0) for value in range(256)]
        channels.append(noise_image.point(table))
    return Image.merge("RGB", channels)


def scaled(image, factors):
    """Each channel multiplied by its factor."""
    channels = [
        channel.point([clamp_byte(value * factor) for value in range(256)])
        for channel, factor in zip(image.split(), factors)
    ]
    return Image.merge("RGB", channels)


def faded_mask(mask, strength):
    """A mask whose full value becomes `strength` (0..1)."""
    return mask.point([clamp_byte(value * strength) for value in range(256)])


def cast_shadow(floor, walls, offset, blur, strength, colour_factors):
    """Darkens the floor where the walls' offset, blurred silhouette falls."""
    shadow = shifted(walls, offset[0], offset[1]).filter(ImageFilter.GaussianBlur(blur))
    occlusion = walls.filter(ImageFilter.GaussianBlur(blur * 3))
    shade = ImageChops.lighter(faded_mask(shadow, strength), faded_mask(occlusion, strength * 0.6))
    return Image.composite(scaled(floor, colour_factors), floor, shade)


def enforce_luminance(picture, walls, wall_band, floor_band):
    """Keeps every wall pixel and every floor pixel inside its brightness band.

    The asset test tells walls from floor by brightness alone, so this keeps
    the two apart whatever the textures did; it reports how many pixels it
    had to move, which should stay a handful.
    """
    pixels = picture.load()
    wall_pixels = walls.load()
    width, height = picture.size
    moved = 0
    for y in range(height):
        for x in range(width):
            rgb = pixels[x, y]
            low, high = wall_band if wall_pixels[x, y] else floor_band
            value = luminance(rgb)
            if low <= value <= high:
                continue
            moved += 1
            target = low + 2 if value < low else high - 2
            for _ in range(8):
                if value < low:
                    # Lift towards white, keeping the hue.
                    keep = (255 - target) / max(1.0, 255 - value)
                    rgb = tuple(clamp_byte(255 - (255 - c) * keep) for c in rgb)
                else:
                    rgb = tuple(clamp_byte(c * target / max(1.0, value)) for c in rgb)
                value = luminance(rgb)
                if low <= value <= high:
                    break
            pixels[x, y] = rgb
    return moved


def premultiplied(image):
    return image.convert("RGBa")


def straight(image):
    """Back from premultiplied alpha; fully transparent pixels become (0,0,0,0)."""
    rgba = image.convert("RGBA")
    alpha = rgba.getchannel("A")
    clear = alpha.point(lambda value: 255 if value == 0 else 0)
    rgba.paste((0, 0, 0, 0), (0, 0), clear)
    return rgba


# ---------------------------------------------------------------------------
# Maps
#
# A map is a list of blocks (kind, x, y, w, h). The description is their
# union in white; the picture paints each kind in its own style on top of a
# floor, and the walls are painted on exactly the description's white pixels.


def border(thickness):
    return [
        ("border", 0, 0, MAP_WIDTH, thickness),
        ("border", 0, MAP_HEIGHT - thickness, MAP_WIDTH, thickness),
        ("border", 0, 0, thickness, MAP_HEIGHT),
        ("border", MAP_WIDTH - thickness, 0, thickness, MAP_HEIGHT),
    ]


def room(kind, x, y, w, h, t, doors):
    """A room's four walls of thickness t; doors maps a side ('n', 's', 'w',
    'e') to a list of (start, length) gaps measured from the room's corner."""
    sides = {
        "n": (x, y, w, True),
        "s": (x, y + h - t, w, True),
        "w": (x, y + t, h - 2 * t, False),
        "e": (x + w - t, y + t, h - 2 * t, False),
    }
    blocks = []
    for side in ("n", "s", "w", "e"):
        sx, sy, length, horizontal = sides[side]
        offset = 0 if horizontal else t
        gaps = sorted(doors.get(side, []))
        start = 0
        for gap_start, gap_length in gaps + [(length + offset, 0)]:
            end = gap_start - offset
            if end > start:
                if horizontal:
                    blocks.append((kind, sx + start, sy, end - start, t))
                else:
                    blocks.append((kind, sx, sy + start, t, end - start))
            start = gap_start - offset + gap_length
    return blocks


def layout_one():
    """An industrial compound: six halls around a pillared centre."""
    t = 24
    blocks = border(32)
    # North-west barracks, where the players spawn.
    blocks += [
        ("wall", 440, 32, t, 70), ("wall", 440, 200, t, 184),
        ("wall", 32, 360, 128, t), ("wall", 260, 360, 180, t),
        ("crate", 250, 170, 56, 56), ("crate", 330, 70, 48, 48), ("crate", 80, 250, 80, 40),
    ]
    # North corridor.
    blocks += [
        ("wall", 464, 232, 160, t), ("wall", 724, 232, 160, t), ("wall", 984, 232, 152, t),
        ("barrier", 660, 110, 24, 60), ("barrier", 920, 110, 24, 60),
        ("crate", 790, 60, 40, 40),
    ]
    # North-east warehouse with rows of shelves.
    blocks += [
        ("wall", 1136, 32, t, 118), ("wall", 1136, 250, t, 194),
        ("wall", 1160, 420, 140, t), ("wall", 1400, 420, 168, t),
        ("shelf", 1230, 100, 36, 110), ("shelf", 1230, 280, 36, 90),
        ("shelf", 1360, 100, 36, 110), ("shelf", 1360, 280, 36, 90),
        ("shelf", 1480, 130, 36, 200),
    ]
    # Central hall: four pillars and a low barricade in the middle.
    blocks += [
        ("pillar", 580, 360, 64, 64), ("pillar", 956, 360, 64, 64),
        ("pillar", 580, 690, 64, 64), ("pillar", 956, 690, 64, 64),
        ("barrier", 740, 536, 120, 28), ("crate", 700, 420, 44, 44), ("crate", 856, 630, 44, 44),
    ]
    # West wing: an office and a store room below it.
    blocks += [
        ("wall", 440, 384, t, 96), ("wall", 440, 580, t, 320), ("wall", 440, 1000, t, 168),
        ("wall", 32, 760, 168, t), ("wall", 300, 760, 140, t),
        ("crate", 120, 470, 120, 40), ("crate", 300, 560, 50, 110), ("pillar", 90, 640, 50, 50),
        ("crate", 110, 880, 60, 60), ("crate", 300, 960, 56, 56), ("shelf", 120, 1060, 200, 32),
    ]
    # East wing: a machine room and the loading bay.
    blocks += [
        ("wall", 1136, 444, t, 116), ("wall", 1136, 660, t, 300), ("wall", 1136, 1060, t, 108),
        ("wall", 1160, 780, 140, t), ("wall", 1400, 780, 168, t),
        ("pillar", 1260, 560, 60, 60), ("pillar", 1430, 560, 60, 60), ("barrier", 1240, 680, 200, 24),
        ("crate", 1220, 880, 60, 60), ("crate", 1450, 900, 70, 50), ("crate", 1330, 1040, 100, 50),
    ]
    # South yard, open to the hall through a wide gate.
    blocks += [
        ("wall", 464, 860, 236, t), ("wall", 900, 860, 236, t),
        ("crate", 540, 960, 60, 60), ("crate", 1000, 960, 60, 60),
        ("barrier", 730, 1040, 140, 28), ("crate", 640, 1090, 44, 44),
    ]
    zones = [
        ("plate", (464, 32, 672, 200)),
        ("plate", (1160, 444, 408, 336)),
        ("slab", (464, 256, 672, 604)),
        ("slab", (464, 884, 672, 284)),
    ]
    return blocks, zones


def layout_snow():
    """A snowed-in hamlet: four log cabins around a frozen pond."""
    t = 20
    blocks = border(44)
    # Outcrops along the rock border break its straight edge.
    blocks += [
        ("rock", 520, 44, 150, 24), ("rock", 1120, 44, 90, 36), ("rock", 44, 300, 28, 130),
        ("rock", 1524, 540, 32, 150), ("rock", 1100, 1128, 170, 28), ("rock", 44, 900, 36, 80),
        ("rock", 300, 1136, 120, 20), ("rock", 1524, 980, 32, 90),
    ]
    # Cabins.
    blocks += room("log", 240, 200, 360, 260, t, {"s": [(130, 100)], "w": [(80, 80)], "e": [(80, 80)]})
    blocks += room("log", 1020, 140, 380, 280, t, {"s": [(150, 100)], "w": [(90, 100)]})
    blocks += room("log", 180, 760, 380, 300, t, {"n": [(150, 100)], "e": [(100, 100)]})
    blocks += room("log", 1060, 720, 360, 320, t, {"w": [(110, 100)], "s": [(120, 100)], "n": [(250, 80)]})
    # Furniture in the cabins.
    blocks += [
        ("crate", 380, 300, 70, 44), ("crate", 530, 240, 40, 40),
        ("crate", 1290, 180, 70, 50), ("crate", 1300, 330, 60, 50), ("crate", 1080, 190, 40, 40),
        ("crate", 230, 820, 60, 60), ("crate", 420, 960, 90, 50),
        ("crate", 1180, 820, 50, 100), ("crate", 1320, 900, 60, 60),
    ]
    # The open ground: pine hedges, boulders, woodpiles, a well and fences.
    blocks += [
        ("pine", 760, 230, 120, 40), ("pine", 150, 560, 40, 130), ("pine", 1220, 560, 150, 40),
        ("pine", 1460, 440, 40, 60), ("pine", 700, 1000, 44, 90),
        ("rock", 640, 470, 64, 50), ("rock", 676, 440, 48, 30), ("rock", 950, 740, 70, 54),
        ("rock", 690, 770, 40, 40), ("rock", 900, 430, 40, 36), ("rock", 860, 1060, 90, 50),
        ("rock", 140, 380, 44, 44), ("rock", 470, 520, 56, 40), ("rock", 1440, 250, 50, 60),
        ("rock", 560, 1070, 50, 40), ("rock", 1200, 470, 36, 36),
        ("woodpile", 650, 140, 90, 30), ("woodpile", 1290, 1080, 100, 30), ("woodpile", 70, 700, 30, 110),
        ("woodpile", 1450, 740, 30, 100),
        ("well", 776, 860, 52, 52),
        ("fence", 620, 620, 12, 110), ("fence", 990, 520, 12, 110), ("fence", 300, 620, 160, 12),
        ("fence", 1110, 1110, 12, 46), ("fence", 906, 130, 12, 96),
    ]
    zones = [
        ("cabin", (260, 220, 320, 220)),
        ("cabin", (1040, 160, 340, 240)),
        ("cabin", (200, 780, 340, 260)),
        ("cabin", (1080, 740, 320, 280)),
    ]
    return blocks, zones


def block_rects(blocks, kinds=None):
    return [b[1:] for b in blocks if kinds is None or b[0] in kinds]


def description_of(blocks):
    mask = mask_of(block_rects(blocks), (MAP_WIDTH, MAP_HEIGHT))
    return mask, Image.merge("RGB", [mask, mask, mask])


def bevel(picture, mask, light, light_strength, dark, width):
    """Blends the top and left bands of a mask's shapes towards the `light`
    colour and shades the bottom and right bands by the `dark` factors."""
    top_left = ImageChops.lighter(edge_band(mask, 0, -1, width), edge_band(mask, -1, 0, width))
    bottom_right = ImageChops.lighter(edge_band(mask, 0, 1, width), edge_band(mask, 1, 0, width))
    picture.paste(scaled(picture, dark), (0, 0), bottom_right)
    lit = Image.blend(picture, Image.new("RGB", picture.size, light), light_strength)
    picture.paste(lit, (0, 0), top_left)


def paint_wood_blocks(picture, rects, colours, rng):
    """Crates: a frame, planks across the long side and a diagonal brace."""
    face, plank, frame, brace = colours
    draw = ImageDraw.Draw(picture)
    for x, y, w, h in rects:
        draw.rectangle(rect_box((x, y, w, h)), fill=face)
        horizontal = w >= h
        step = 9
        if horizontal:
            for line in range(y + step, y + h - 1, step):
                draw.line([(x, line), (x + w - 1, line)], fill=plank)
        else:
            for line in range(x + step, x + w - 1, step):
                draw.line([(line, y), (line, y + h - 1)], fill=plank)
        frame_width = max(3, min(w, h) // 10)
        for inset in range(frame_width):
            draw.rectangle([x + inset, y + inset, x + w - 1 - inset, y + h - 1 - inset], outline=frame)
        draw.line([(x + frame_width, y + frame_width), (x + w - 1 - frame_width, y + h - 1 - frame_width)],
                  fill=brace, width=3)
        if rng.random() < 0.5:
            draw.line([(x + w - 1 - frame_width, y + frame_width), (x + frame_width, y + h - 1 - frame_width)],
                      fill=brace, width=3)


def paint_one(blocks, zones, walls):
    rng = random.Random(1001)
    size = (MAP_WIDTH, MAP_HEIGHT)

    # Floors: small concrete tiles in the rooms, riveted plates in the
    # corridor and machine room, large slabs in the halls.
    base_noise = blend_noise([(noise(rng, size, 96), 2), (noise(rng, size, 12), 1), (grain(rng, size), 1)])
    tiles = tint(base_noise, (74, 75, 76), (18, 18, 18))
    tile_shade = Image.new("L", size, 128)
    draw = ImageDraw.Draw(tile_shade)
    for ty in range(0, MAP_HEIGHT, 48):
        for tx in range(0, MAP_WIDTH, 48):
            draw.rectangle([tx, ty, tx + 47, ty + 47], fill=128 + rng.randint(-14, 14))
    tiles = Image.composite(scaled(tiles, (1.12, 1.12, 1.12)), scaled(tiles, (0.9, 0.9, 0.9)), tile_shade)
    draw = ImageDraw.Draw(tiles)
    for tx in range(0, MAP_WIDTH, 48):
        draw.line([(tx, 0), (tx, MAP_HEIGHT)], fill=(46, 47, 49), width=2)
    for ty in range(0, MAP_HEIGHT, 48):
        draw.line([(0, ty), (MAP_WIDTH, ty)], fill=(46, 47, 49), width=2)

    plate = tint(blend_noise([(noise(rng, size, 64), 1), (grain(rng, size), 1)]), (64, 70, 80), (12, 12, 14))
    draw = ImageDraw.Draw(plate)
    for py in range(0, MAP_HEIGHT, 14):
        for px in range(0, MAP_WIDTH, 14):
            ox = px + (7 if (py // 14) % 2 else 0)
            if (px // 14 + py // 14) % 2:
                draw.line([(ox + 2, py + 9), (ox + 8, py + 3)], fill=(92, 99, 110), width=2)
            else:
                draw.line([(ox + 2, py + 3), (ox + 8, py + 9)], fill=(92, 99, 110), width=2)
    for px in range(0, MAP_WIDTH, 160):
        draw.line([(px, 0), (px, MAP_HEIGHT)], fill=(38, 42, 48), width=3)
    for py in range(0, MAP_HEIGHT, 120):
        draw.line([(0, py), (MAP_WIDTH, py)], fill=(38, 42, 48), width=3)
    for py in range(0, MAP_HEIGHT, 120):
        for px in range(0, MAP_WIDTH, 160):
            for rx, ry in ((8, 8), (152, 8), (8, 112), (152, 112)):
                draw.ellipse([px + rx - 2, py + ry - 2, px + rx + 2, py + ry + 2], fill=(108, 112, 118))

    slab = tint(blend_noise([(noise(rng, size, 160), 2), (noise(rng, size, 20), 1), (grain(rng, size), 1)]),
                (86, 83, 78), (16, 15, 14))
    draw = ImageDraw.Draw(slab)
    for sx in range(0, MAP_WIDTH, 128):
        draw.line([(sx, 0), (sx, MAP_HEIGHT)], fill=(58, 56, 53), width=2)
    for sy in range(0, MAP_HEIGHT, 128):
        draw.line([(0, sy), (MAP_WIDTH, sy)], fill=(58, 56, 53), width=2)

    floor = tiles
    for material, rect in zones:
        source = plate if material == "plate" else slab
        floor.paste(source.crop((rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3])), rect[:2])

    # Painted guide lines in the halls, worn by traffic.
    paint = Image.new("L", size, 0)
    draw = ImageDraw.Draw(paint)
    draw.rectangle([500, 290, 1100, 826], outline=255, width=6)
    draw.rectangle([700, 500, 900, 600], outline=255, width=4)
    for stripe in range(700, 900, 28):
        draw.polygon([(stripe, 884), (stripe + 14, 884), (stripe + 30, 904), (stripe + 16, 904)], fill=255)
    for stripe in range(620, 720, 28):
        draw.polygon([(stripe, 256), (stripe + 14, 256), (stripe + 30, 276), (stripe + 16, 276)], fill=255)
        draw.polygon([(stripe + 260, 256), (stripe + 274, 256), (stripe + 290, 276), (stripe + 276, 276)], fill=255)
    wear = noise(rng, size, 8).point(lambda value: 255 if value > 90 else 0)
    paint = ImageChops.multiply(paint, wear)
    floor.paste(Image.new("RGB", size, (138, 112, 30)), (0, 0), paint)

    # Oil stains and drains.
    stains = Image.new("L", size, 0)
    draw = ImageDraw.Draw(stains)
    for _ in range(70):
        cx, cy = rng.randint(40, MAP_WIDTH - 40), rng.randint(40, MAP_HEIGHT - 40)
        rx, ry = rng.randint(8, 34), rng.randint(6, 26)
        draw.ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=rng.randint(90, 170))
    stains = stains.filter(ImageFilter.GaussianBlur(5))
    floor = Image.composite(scaled(floor, (0.55, 0.55, 0.6)), floor, stains)
    draw = ImageDraw.Draw(floor)
    for cx, cy in ((250, 300), (800, 140), (800, 720), (1350, 990), (250, 1000), (1290, 300)):
        draw.rectangle([cx - 14, cy - 14, cx + 14, cy + 14], fill=(40, 42, 45), outline=(96, 98, 100))
        for bar in range(cx - 10, cx + 11, 5):
            draw.line([(bar, cy - 11), (bar, cy + 11)], fill=(82, 84, 88), width=2)

    floor = cast_shadow(floor, walls, (8, 10), 4, 0.62, (0.45, 0.45, 0.5))

    # Walls: masonry blocks of pale concrete, bevelled.
    wall_noise = blend_noise([(noise(rng, size, 40), 1), (grain(rng, size), 1)])
    picture = floor.copy()
    masonry = tint(wall_noise, (186, 182, 172), (14, 14, 13))
    draw = ImageDraw.Draw(masonry)
    for row, my in enumerate(range(0, MAP_HEIGHT, 24)):
        draw.line([(0, my), (MAP_WIDTH, my)], fill=(156, 152, 144), width=2)
        for mx in range(-24 if row % 2 else 0, MAP_WIDTH, 48):
            draw.line([(mx, my), (mx, my + 23)], fill=(156, 152, 144), width=2)
    structure = mask_of(block_rects(blocks, ("border", "wall")), size)
    picture.paste(masonry, (0, 0), structure)

    # Pillars: brushed steel with a cross plate.
    steel = tint(blend_noise([(noise(rng, (size[0], 4), 2).resize(size), 1), (grain(rng, size), 1)]),
                 (172, 178, 186), (10, 10, 10))
    draw = ImageDraw.Draw(steel)
    for x, y, w, h in block_rects(blocks, ("pillar",)):
        draw.rectangle([x + 8, y + 8, x + w - 9, y + h - 9], outline=(200, 206, 214), width=3)
        draw.line([(x + 8, y + 8), (x + w - 9, y + h - 9)], fill=(150, 156, 164), width=3)
        draw.line([(x + w - 9, y + 8), (x + 8, y + h - 9)], fill=(150, 156, 164), width=3)
        for bx, by in ((x + 5, y + 5), (x + w - 6, y + 5), (x + 5, y + h - 6), (x + w - 6, y + h - 6)):
            draw.ellipse([bx - 2, by - 2, bx + 2, by + 2], fill=(226, 230, 236))
    picture.paste(steel, (0, 0), mask_of(block_rects(blocks, ("pillar",)), size))

    # Barriers: hazard stripes.
    stripes = Image.new("RGB", size, (232, 190, 44))
    draw = ImageDraw.Draw(stripes)
    for offset in range(-MAP_HEIGHT, MAP_WIDTH, 24):
        draw.polygon([(offset, 0), (offset + 12, 0), (offset + 12 + MAP_HEIGHT, MAP_HEIGHT),
                      (offset + MAP_HEIGHT, MAP_HEIGHT)], fill=(156, 156, 150))
    picture.paste(stripes, (0, 0), mask_of(block_rects(blocks, ("barrier",)), size))

    # Crates and shelves: pale wood.
    paint_wood_blocks(picture, block_rects(blocks, ("crate",)),
                      ((204, 166, 104), (176, 140, 86), (184, 148, 92), (220, 186, 126)), rng)
    paint_wood_blocks(picture, block_rects(blocks, ("shelf",)),
                      ((170, 180, 192), (150, 160, 172), (150, 160, 172), (196, 204, 214)), rng)

    bevel(picture, walls, (240, 238, 232), 0.45, (0.86, 0.86, 0.86), 3)
    return picture


def paint_snow(blocks, zones, walls):
    rng = random.Random(2002)
    size = (MAP_WIDTH, MAP_HEIGHT)

    # Snow: soft drifts, a fine crust and glints.
    drift = blend_noise([(noise(rng, size, 220), 3), (noise(rng, size, 48), 2), (noise(rng, size, 6), 1),
                         (grain(rng, size), 1)])
    floor = tint(drift, (232, 238, 247), (22, 18, 10))
    glints = grain(rng, size).point(lambda value: 255 if value > 250 else 0)
    floor.paste((255, 255, 255), (0, 0), glints)

    # Trampled paths between the cabin doors, with footprints.
    paths = Image.new("L", size, 0)
    draw = ImageDraw.Draw(paths)
    routes = [
        [(100, 100), (200, 300), (270, 320)],
        [(420, 460), (480, 600), (800, 620), (1120, 600), (1210, 430)],
        [(580, 320), (800, 340), (1030, 280)],
        [(800, 620), (420, 760)],
        [(800, 620), (1070, 870)],
        [(1240, 1040), (1260, 1120)],
        [(560, 900), (700, 900), (800, 620)],
        [(1360, 720), (1380, 600), (1210, 430)],
    ]
    for route in routes:
        draw.line(route, fill=255, width=46, joint="curve")
    paths = paths.filter(ImageFilter.GaussianBlur(10))
    paths = ImageChops.multiply(paths, noise(rng, size, 24).point(lambda value: min(255, value * 2)))
    floor = Image.composite(scaled(floor, (0.9, 0.91, 0.94)), floor, paths)
    draw = ImageDraw.Draw(floor)
    for route in routes:
        for (ax, ay), (bx, by) in zip(route, route[1:]):
            length = math.hypot(bx - ax, by - ay)
            nx, ny = -(by - ay) / length, (bx - ax) / length
            for step in range(0, int(length), 22):
                side = 1 if (step // 22) % 2 else -1
                px = ax + (bx - ax) * step / length + nx * side * 6 + rng.uniform(-3, 3)
                py = ay + (by - ay) * step / length + ny * side * 6 + rng.uniform(-3, 3)
                draw.ellipse([px - 3, py - 4, px + 3, py + 4], fill=(196, 206, 222))

    # The frozen pond with its cracks.
    pond = Image.new("L", size, 0)
    ImageDraw.Draw(pond).ellipse([640, 540, 960, 700], fill=255)
    pond = pond.filter(ImageFilter.GaussianBlur(3))
    ice = tint(blend_noise([(noise(rng, size, 80), 2), (noise(rng, size, 10), 1)]), (178, 214, 236), (18, 14, 10))
    draw = ImageDraw.Draw(ice)
    for _ in range(14):
        x, y = rng.uniform(680, 920), rng.uniform(565, 675)
        heading = rng.uniform(0, 2 * math.pi)
        for _ in range(rng.randint(4, 9)):
            heading += rng.uniform(-0.7, 0.7)
            nx, ny = x + math.cos(heading) * rng.uniform(6, 18), y + math.sin(heading) * rng.uniform(6, 18)
            draw.line([(x, y), (nx, ny)], fill=(236, 246, 252), width=1)
            x, y = nx, ny
    ImageDraw.Draw(ice).ellipse([700, 575, 820, 615], fill=(206, 232, 246))
    floor = Image.composite(ice, floor, pond)

    # Cabin floors: warm pine boards.
    boards = tint(blend_noise([(noise(rng, (size[0], 8), 3).resize(size), 2), (grain(rng, size), 1)]),
                  (214, 184, 142), (16, 14, 12))
    draw = ImageDraw.Draw(boards)
    for by in range(0, MAP_HEIGHT, 16):
        draw.line([(0, by), (MAP_WIDTH, by)], fill=(196, 164, 124))
        for bx in range(rng.randint(0, 150), MAP_WIDTH, 150 + rng.randint(0, 60)):
            draw.line([(bx, by), (bx, by + 15)], fill=(196, 164, 124))
    for _, rect in zones:
        floor.paste(boards.crop((rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3])), rect[:2])
    # Snow drifted against every wall, inside the cabins too.
    flurry = ImageChops.multiply(walls.filter(ImageFilter.GaussianBlur(12)), noise(rng, size, 16))
    floor = Image.composite(tint(grain(rng, size), (240, 244, 250), (8, 8, 6)), floor, faded_mask(flurry, 0.8))

    floor = cast_shadow(floor, walls, (7, 9), 4, 0.7, (0.8, 0.84, 0.93))

    # Walls: dark granite, dark logs, dark crates, pines and fences.
    picture = floor.copy()
    granite = tint(blend_noise([(noise(rng, size, 30), 2), (noise(rng, size, 6), 1), (grain(rng, size), 1)]),
                   (70, 76, 88), (26, 26, 26))
    draw = ImageDraw.Draw(granite)
    for _ in range(500):
        x, y = rng.uniform(0, MAP_WIDTH), rng.uniform(0, MAP_HEIGHT)
        draw.line([(x, y), (x + rng.uniform(-14, 14), y + rng.uniform(-14, 14))], fill=(42, 46, 54), width=2)
    picture.paste(granite, (0, 0), mask_of(block_rects(blocks, ("border", "rock")), size))

    logs = tint(blend_noise([(noise(rng, (size[0], 60), 2).resize(size), 1), (grain(rng, size), 1)]),
                (94, 64, 44), (14, 10, 8))
    draw = ImageDraw.Draw(logs)
    log_rects = block_rects(blocks, ("log",))
    for x, y, w, h in log_rects:
        if w >= h:
            for line in range(y, y + h, 7):
                draw.line([(x, line), (x + w - 1, line)], fill=(60, 40, 28))
        else:
            for line in range(x, x + w, 7):
                draw.line([(line, y), (line, y + h - 1)], fill=(60, 40, 28))
    picture.paste(logs, (0, 0), mask_of(log_rects, size))
    # Log ends at the corners of every wall piece.
    draw = ImageDraw.Draw(picture)
    for x, y, w, h in log_rects:
        d = min(w, h)
        for cx, cy in ((x, y), (x + w - d, y + h - d)):
            draw.ellipse([cx + 2, cy + 2, cx + d - 3, cy + d - 3], fill=(112, 82, 56), outline=(64, 42, 30))
            draw.ellipse([cx + d // 2 - 3, cy + d // 2 - 3, cx + d // 2 + 2, cy + d // 2 + 2], outline=(80, 56, 38))

    paint_wood_blocks(picture, block_rects(blocks, ("crate",)),
                      ((92, 68, 46), (70, 50, 34), (62, 44, 30), (110, 84, 58)), rng)

    # Pine hedges: tree tops seen from above, branches spreading from each trunk.
    pines = tint(blend_noise([(noise(rng, size, 5), 1), (grain(rng, size), 1)]), (28, 60, 44), (16, 20, 14))
    draw = ImageDraw.Draw(pines)
    for x, y, w, h in block_rects(blocks, ("pine",)):
        count = max(1, round(max(w, h) / min(w, h)))
        radius = min(w, h) / 2 + 4
        for i in range(count):
            if w >= h:
                cx, cy = x + (i + 0.5) * w / count, y + h / 2
            else:
                cx, cy = x + w / 2, y + (i + 0.5) * h / count
            for branch in range(40):
                angle = 2 * math.pi * branch / 40 + rng.uniform(-0.08, 0.08)
                length = radius * rng.uniform(0.75, 1.0)
                green = rng.randint(70, 112)
                draw.line([(cx, cy), (cx + math.cos(angle) * length, cy + math.sin(angle) * length)],
                          fill=(green // 2, green, green * 2 // 3), width=2)
            for _ in range(30):
                angle, distance = rng.uniform(0, 2 * math.pi), rng.uniform(3, radius)
                px, py = cx + math.cos(angle) * distance, cy + math.sin(angle) * distance
                draw.point((px, py), fill=(104, 122, 122))
            draw.ellipse([cx - 3, cy - 3, cx + 3, cy + 3], fill=(66, 48, 32))
    picture.paste(pines, (0, 0), mask_of(block_rects(blocks, ("pine",)), size))

    # Woodpiles: split logs lying side by side across the pile's long side.
    draw = ImageDraw.Draw(picture)
    for x, y, w, h in block_rects(blocks, ("woodpile",)):
        draw.rectangle(rect_box((x, y, w, h)), fill=(44, 30, 22))
        horizontal = w >= h
        length = w if horizontal else h
        position = 1
        while position < length - 4:
            thick = rng.randint(7, 10)
            end = min(position + thick, length - 1)
            shade = rng.randint(84, 112)
            colour, light = (shade, shade * 2 // 3, shade // 2), (shade + 18, shade * 2 // 3 + 14, shade // 2 + 10)
            if horizontal:
                draw.rectangle([x + position, y + 1, x + end - 1, y + h - 2], fill=colour)
                draw.line([(x + position + 1, y + 2), (x + position + 1, y + h - 3)], fill=light)
            else:
                draw.rectangle([x + 1, y + position, x + w - 2, y + end - 1], fill=colour)
                draw.line([(x + 2, y + position + 1), (x + w - 3, y + position + 1)], fill=light)
            position = end + 1

    # The well: a stone ring with dark water, on a square of flagstones.
    for x, y, w, h in block_rects(blocks, ("well",)):
        draw.rectangle(rect_box((x, y, w, h)), fill=(80, 84, 94))
        for fx in range(x, x + w, 13):
            draw.line([(fx, y), (fx, y + h - 1)], fill=(56, 60, 68))
        for fy in range(y, y + h, 13):
            draw.line([(x, fy), (x + w - 1, fy)], fill=(56, 60, 68))
        draw.ellipse([x + 3, y + 3, x + w - 4, y + h - 4], fill=(104, 108, 118), outline=(50, 52, 60), width=2)
        draw.ellipse([x + 12, y + 12, x + w - 13, y + h - 13], fill=(18, 26, 40), outline=(44, 48, 56), width=2)
        draw.line([(x + 6, y + h // 2), (x + w - 7, y + h // 2)], fill=(96, 70, 48), width=4)

    fence_rects = block_rects(blocks, ("fence",))
    draw = ImageDraw.Draw(picture)
    for x, y, w, h in fence_rects:
        draw.rectangle(rect_box((x, y, w, h)), fill=(96, 70, 48))
        if w >= h:
            draw.line([(x, y + h // 2), (x + w - 1, y + h // 2)], fill=(64, 46, 32), width=2)
            for post in range(x, x + w - 1, 20):
                draw.rectangle([post, y, post + 5, y + h - 1], fill=(58, 40, 28))
        else:
            draw.line([(x + w // 2, y), (x + w // 2, y + h - 1)], fill=(64, 46, 32), width=2)
            for post in range(y, y + h - 1, 20):
                draw.rectangle([x, post, x + w - 1, post + 5], fill=(58, 40, 28))

    # Rime on the top and left edges, shade on the others.
    bevel(picture, walls, (120, 132, 148), 0.6, (0.7, 0.7, 0.72), 4)
    return picture


def make_map(layout, painter, wall_band, floor_band):
    blocks, zones = layout()
    walls, description = description_of(blocks)
    x, y = SPAWN
    clearing = (x - SPAWN_CLEARANCE, y - SPAWN_CLEARANCE, x + SPAWN_CLEARANCE + 1, y + SPAWN_CLEARANCE + 1)
    if walls.crop(clearing).getextrema()[1]:
        sys.exit(f"{layout.__name__}: a wall stands within {SPAWN_CLEARANCE} pixels of the spawn point")
    picture = painter(blocks, zones, walls)
    moved = enforce_luminance(picture, walls, wall_band, floor_band)
    return picture, description, moved


# ---------------------------------------------------------------------------
# Player, gib and cursors


def draw_player(scale):
    """The player facing +x (right), centred in a cell `scale` times the size."""
    size = PLAYER_CELL * scale
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    centre = size / 2.0

    def box(x0, y0, x1, y1):
        return [centre + x0 * scale, centre + y0 * scale, centre + x1 * scale, centre + y1 * scale]

    def line(points, colour, width):
        draw.line([(centre + x * scale, centre + y * scale) for x, y in points], fill=colour,
                  width=int(width * scale), joint="curve")
        for x, y in (points[0], points[-1]):
            r = width * scale / 2
            draw.ellipse([centre + x * scale - r, centre + y * scale - r, centre + x * scale + r,
                          centre + y * scale + r], fill=colour)

    outline = (18, 22, 30, 255)
    jacket = (44, 124, 196, 255)
    jacket_light = (92, 170, 232, 255)
    pack = (74, 86, 60, 255)
    skin = (232, 184, 146, 255)
    metal = (64, 66, 74, 255)
    metal_light = (150, 154, 164, 255)
    helmet = (30, 74, 118, 255)

    # Backpack behind the shoulders.
    draw.rounded_rectangle(box(-14.5, -8.5, -5, 8.5), radius=3 * scale, fill=outline)
    draw.rounded_rectangle(box(-13, -7, -6, 7), radius=2 * scale, fill=pack)
    # Arms reaching from the shoulders to the gun, under the shoulders.
    arm = [(0, 10.5), (9, 7.5), (14, 3)]
    for colour, width in ((outline, 6.5), (jacket, 3.8)):
        for side in (-1, 1):
            line([(x, side * y) for x, y in arm], colour, width)
    # The rifle, held along the facing axis: the feature that shows the aim.
    draw.rectangle(box(6, -3, 24.5, 3), fill=outline)
    draw.rectangle(box(7.5, -1.7, 23, 1.7), fill=metal)
    draw.rectangle(box(8, -1.7, 22.5, -0.4), fill=metal_light)
    draw.rectangle(box(10, -3.8, 15, 3.8), fill=outline)
    draw.rectangle(box(11, -2.8, 14, 2.8), fill=metal)
    # Hands on the rifle.
    for side in (-1, 1):
        draw.ellipse(box(12, side * 3 - 2.3, 16.6, side * 3 + 2.3), fill=outline)
        draw.ellipse(box(12.8, side * 3 - 1.5, 15.8, side * 3 + 1.5), fill=skin)
    # Shoulders.
    draw.ellipse(box(-10.5, -15.5, 7.5, 15.5), fill=outline)
    draw.ellipse(box(-8.5, -13.5, 5.5, 13.5), fill=jacket)
    draw.ellipse(box(-5, -11, 2, -5), fill=jacket_light)
    draw.ellipse(box(-5, 5, 2, 11), fill=jacket_light)
    # Head with helmet; the face shows at the front.
    draw.ellipse(box(-6.5, -7.5, 7.5, 7.5), fill=outline)
    draw.ellipse(box(-5, -6, 6, 6), fill=helmet)
    draw.chord(box(-1, -5, 6, 5), start=-60, end=60, fill=skin)
    draw.ellipse(box(-3.5, -4, 0.5, 0), fill=(74, 128, 178, 255))
    return image


def make_player_sheet():
    scale = SUPERSAMPLE
    figure = premultiplied(draw_player(scale))
    sheet = Image.new("RGBA", (PLAYER_CELL * PLAYER_COLUMNS, PLAYER_CELL), (0, 0, 0, 0))
    for column in range(PLAYER_COLUMNS):
        # Pillow turns counter-clockwise on screen; the game's angles grow clockwise.
        turned = figure.rotate(-5 * column, resample=Image.BICUBIC)
        cell = straight(turned.resize((PLAYER_CELL, PLAYER_CELL), Image.LANCZOS))
        # A soft shadow that always falls down and to the right.
        alpha = cell.getchannel("A")
        shadow_alpha = shifted(alpha, 1, 2).filter(ImageFilter.GaussianBlur(1)).point(
            lambda value: value * 90 // 255)
        shadow = Image.new("RGBA", cell.size, (0, 0, 0, 0))
        shadow.putalpha(shadow_alpha)
        cell = Image.alpha_composite(shadow, cell)
        # Resampling leaves a faint fringe far from the figure; drop what
        # cannot be seen so that cells keep clear edges.
        cell.putalpha(cell.getchannel("A").point(lambda value: 0 if value < 4 else value))
        cell = straight(cell)
        sheet.paste(cell, (column * PLAYER_CELL, 0))
    return sheet


def make_gib():
    scale = 8
    size = 16 * scale
    rng = random.Random(3003)
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    def blob(cx, cy, radius, jitter, points):
        polygon = []
        for i in range(points):
            angle = 2 * math.pi * i / points
            r = radius * (1 + rng.uniform(-jitter, jitter))
            # A torn chunk is longer than it is wide.
            polygon.append(((cx + math.cos(angle) * r * 1.15) * scale, (cy + math.sin(angle) * r * 0.8) * scale))
        return polygon

    centre = 8.0
    # Splatter drops around the chunk.
    for _ in range(7):
        angle = rng.uniform(0, 2 * math.pi)
        distance = rng.uniform(5.2, 6.6)
        x, y = centre + math.cos(angle) * distance, centre + math.sin(angle) * distance
        r = rng.uniform(0.6, 1.1) * scale
        draw.ellipse([x * scale - r, y * scale - r, x * scale + r, y * scale + r], fill=(150, 0, 8, 230))
    draw.polygon(blob(centre, centre, 5.6, 0.3, 13), fill=(58, 0, 6, 255))
    draw.polygon(blob(centre - 0.2, centre - 0.2, 4.4, 0.3, 11), fill=(150, 14, 22, 255))
    draw.polygon(blob(centre - 0.8, centre - 0.9, 2.8, 0.3, 8), fill=(206, 52, 60, 255))
    draw.ellipse([(centre - 2.6) * scale, (centre - 2.6) * scale, (centre - 0.6) * scale, (centre - 1.2) * scale],
                 fill=(246, 150, 150, 255))
    # A bone end sticking out.
    draw.line([((centre + 0.5) * scale, (centre + 0.8) * scale), ((centre + 4.6) * scale, (centre + 3.4) * scale)],
              fill=(70, 30, 24, 255), width=int(2.6 * scale))
    draw.line([((centre + 0.8) * scale, (centre + 1.0) * scale), ((centre + 4.4) * scale, (centre + 3.3) * scale)],
              fill=(238, 228, 206, 255), width=int(1.3 * scale))
    return straight(premultiplied(image).resize((16, 16), Image.LANCZOS))


def outlined(shape_pixels, colour, size=15):
    """A pixel-exact cursor: the shape in `colour` and a black rim around it."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pixels = image.load()
    shape = set(shape_pixels)
    for x, y in sorted(shape):
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                nx, ny = x + dx, y + dy
                if 0 <= nx < size and 0 <= ny < size and (nx, ny) not in shape:
                    pixels[nx, ny] = (0, 0, 0, 230)
    for x, y in sorted(shape):
        pixels[x, y] = colour
    return image


def make_cursors():
    """Regular: a thin white cross with a gap and a centre dot. Shooting: a
    red ring with a dot and outside ticks, so a held trigger shows at once."""
    centre = 7
    regular = [(centre, centre)]
    for arm in list(range(0, 4)) + list(range(11, 15)):
        regular += [(arm, centre), (centre, arm)]
    shooting = [(centre, centre), (centre - 1, centre), (centre + 1, centre), (centre, centre - 1),
                (centre, centre + 1)]
    for step in range(64):
        angle = 2 * math.pi * step / 64
        shooting.append((round(centre + 4.6 * math.cos(angle)), round(centre + 4.6 * math.sin(angle))))
    for arm in (0, 1, 13, 14):
        shooting += [(arm, centre), (centre, arm)]
    return outlined(regular, (255, 255, 255, 255)), outlined(shooting, (255, 72, 40, 255))


# ---------------------------------------------------------------------------
# Console font


def make_font():
    """Codes 33 to 126 from the Fixed 6x10 font, light on black; every other
    cell, the space included, stays black."""
    with gzip.open(FONT_FILE) as source:
        fixed = PcfFontFile.PcfFontFile(source)
    ascent = 8
    image = Image.new("RGB", (160, 80), (0, 0, 0))
    ink = Image.new("RGB", (10, 10), (232, 236, 224))
    for code in range(33, 127):
        _, (left, top, _, _), _, bitmap = fixed.glyph[code]
        column, row = code % 16, code // 16
        # The glyphs are six pixels wide: centred in the ten-pixel cell.
        origin = (column * 10 + 2 + left, row * 10 + ascent + top)
        image.paste(ink.crop((0, 0) + bitmap.size), origin, bitmap.convert("L"))
    return image


# ---------------------------------------------------------------------------


def save(image, folder, name):
    path = os.path.join(folder, name)
    if name.endswith(".png"):
        image.save(path, "PNG", optimize=False, compress_level=9)
    else:
        image.save(path, "BMP")
    print(f"wrote {path} ({image.size[0]}x{image.size[1]})")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gfx")
    folder = os.path.normpath(folder)
    os.makedirs(folder, exist_ok=True)

    maps = (
        # Dark floor, pale walls.
        ("one", layout_one, paint_one, (128, 255), (0, 112)),
        # Bright snow, dark walls.
        ("snow", layout_snow, paint_snow, (0, 122), (140, 255)),
    )
    for name, layout, painter, wall_band, floor_band in maps:
        picture, description, moved = make_map(layout, painter, wall_band, floor_band)
        print(f"{name}: {moved} pixels brought into their brightness band")
        save(picture, folder, f"{name}.bmp")
        save(description, folder, f"{name}-description.bmp")

    save(make_player_sheet(), folder, "player.png")
    save(make_gib(), folder, "gib1.png")
    regular, shooting = make_cursors()
    save(regular, folder, "cursor.png")
    save(shooting, folder, "cursor_shooting.png")
    save(make_font(), folder, "tessel-font.bmp")


if __name__ == "__main__":
    main()
