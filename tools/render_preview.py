#!/usr/bin/python3
"""Shows the art as a player would meet it, for a person to look at.

Usage: /usr/bin/python3 tools/render_preview.py [OUTPUT_FOLDER]   (default /tmp/skarvo-preview)

For each map it writes NAME-view.png, an 800x600 frame around the spawn
with a few players, blood, a gib, the cursor and a console line, and
NAME-whole.png, the whole map at half size with players scattered on it.
"""

import os
import random
import sys

from PIL import Image

GFX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gfx")
SCREEN = (800, 600)


def gfx(name):
    return Image.open(os.path.join(GFX, name))


def player_cell(sheet, angle):
    column = int(angle) // 5
    return sheet.crop((column * 60, 0, column * 60 + 60, 60))


def on_floor(walls, x, y):
    """The nearest place to (x, y) where a player's box touches no wall."""
    for distance in range(0, 200, 4):
        for dx, dy in ((0, 0), (distance, 0), (-distance, 0), (0, distance), (0, -distance)):
            box = (x + dx - 12, y + dy - 12, x + dx + 13, y + dy + 13)
            if box[0] >= 0 and box[1] >= 0 and walls.crop(box).getextrema()[1] == 0:
                return x + dx, y + dy
    return x, y


def spray_blood(picture, x, y, rng):
    """The same kind of splatter that the game sprays into a map picture."""
    pixels = picture.load()
    for _ in range(rng.randint(4, 8)):
        count = rng.randint(50, 65)
        sx, sy = rng.randint(x - 25, x + 25), rng.randint(y - 25, y + 25)
        for _ in range(count):
            py, px = rng.randint(sy - 5, sy + 5), rng.randint(sx - 5, sx + 5)
            if 0 <= px < picture.width and 0 <= py < picture.height:
                pixels[px, py] = (200, 0, 0)


def text_image(font, text):
    line = Image.new("RGB", (10 * len(text), 10))
    for index, character in enumerate(text.encode("ascii")):
        column, row = character % 16, character // 16
        line.paste(font.crop((column * 10, row * 10, column * 10 + 10, row * 10 + 10)), (index * 10, 0))
    return line


def render(name, folder):
    rng = random.Random(7)
    picture = gfx(f"{name}.bmp").convert("RGB")
    sheet = gfx("player.png").convert("RGBA")
    gib = gfx("gib1.png").convert("RGBA")
    cursor = gfx("cursor.png").convert("RGBA")
    shooting = gfx("cursor_shooting.png").convert("RGBA")
    font = gfx("tessel-font.bmp").convert("RGB")

    # A fight that went on for a while: blood and settled gibs in the picture.
    for x, y in ((330, 240), (520, 150), (220, 420), (900, 600), (1300, 900)):
        spray_blood(picture, x, y, rng)
        for _ in range(rng.randint(1, 3)):
            picture.paste(gib, (x + rng.randint(-40, 40) - 8, y + rng.randint(-40, 40) - 8), gib)

    players = [((100, 100), 30), ((300, 200), 200), ((420, 330), 135), ((180, 300), 290), ((560, 120), 355),
               ((800, 560), 45), ((1000, 300), 250), ((1300, 700), 160), ((600, 900), 320), ((1400, 1000), 90)]
    walls = gfx(f"{name}-description.bmp").convert("L")
    world = picture.convert("RGBA")
    for (x, y), angle in players:
        x, y = on_floor(walls, x, y)
        world.alpha_composite(player_cell(sheet, angle), (x - 30, y - 30))
    world.alpha_composite(gib, (360 - 8, 260 - 8))

    # The frame a player at the spawn sees: the map scrolls so that he
    # stands in the middle; black beyond the map's edge.
    camera = (100 - SCREEN[0] // 2, 100 - SCREEN[1] // 2)
    frame = Image.new("RGBA", SCREEN, (0, 0, 0, 255))
    frame.paste(world.crop((camera[0], camera[1], camera[0] + SCREEN[0], camera[1] + SCREEN[1])), (0, 0))
    console = Image.new("RGBA", (SCREEN[0], 30), (0, 0, 0, 255))
    for row, line in enumerate(("/map gfx/" + name, "name: gfx/" + name, "player 2 score is 7")):
        console.paste(text_image(font, line).convert("RGBA"), (0, row * 10))
    frame.paste(console, (0, 0))
    frame.alpha_composite(cursor, (620 - 7, 330 - 7))
    frame.alpha_composite(shooting, (420 - 7, 470 - 7))
    frame.convert("RGB").save(os.path.join(folder, f"{name}-view.png"))

    whole = world.convert("RGB").resize((world.width // 2, world.height // 2), Image.LANCZOS)
    whole.save(os.path.join(folder, f"{name}-whole.png"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/skarvo-preview"
    os.makedirs(folder, exist_ok=True)
    for name in ("one", "snow"):
        render(name, folder)
        print(f"wrote {folder}/{name}-view.png and {folder}/{name}-whole.png")


if __name__ == "__main__":
    main()
