"""Prints what the console area of a game window shows: the number of pixels
that are not black above the input line, and a digest of them. Without a map
the game draws nothing else there, so lit pixels are the console's text. The
window xdotool finds may be an input-only one, so the picture is read from
the root window where the game's window lies; nothing may cover it."""
import hashlib
import sys

from Xlib import X, display

WIDTH = 800
CONSOLE_HEIGHT = 588

screen = display.Display()
root = screen.screen().root
window = screen.create_resource_object("window", int(sys.argv[1]))
origin = window.translate_coords(root, 0, 0)
image = root.get_image(-origin.x, -origin.y, WIDTH, CONSOLE_HEIGHT, X.ZPixmap, 0xFFFFFFFF)
pixels = image.data
lit = sum(1 for i in range(0, len(pixels), 4) if pixels[i:i + 3] != b"\0\0\0")
print(lit, hashlib.md5(pixels).hexdigest())
