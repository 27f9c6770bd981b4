#!/usr/bin/python3
"""Draws samples/pixmora.png, the bundled sample picture: 320 x 200, colour gradients and a few
shapes with hard and soft edges, so that a conversion shows both smooth tones and sharp lines.

Run once with Debian's python3 and python3-pil; the result is committed, this is how it was made.
"""
import os
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 320, 200


def draw():
    image = Image.new("RGB", (WIDTH, HEIGHT))
    pixels = image.load()
    # Background: red grows to the right, blue downwards, green along the diagonal.
    for y in range(HEIGHT):
        for x in range(WIDTH):
            pixels[x, y] = (x * 255 // (WIDTH - 1), (x + y) * 255 // (WIDTH + HEIGHT - 2),
                            y * 255 // (HEIGHT - 1))
    d = ImageDraw.Draw(image)
    # A grey ramp across the bottom: every level from black to white.
    for x in range(WIDTH):
        level = x * 255 // (WIDTH - 1)
        d.line([(x, HEIGHT - 24), (x, HEIGHT - 1)], fill=(level, level, level))
    d.ellipse([24, 24, 124, 124], fill=(250, 220, 40), outline=(0, 0, 0), width=3)
    d.rectangle([150, 30, 230, 110], fill=(255, 255, 255), outline=(0, 0, 0), width=2)
    d.polygon([(250, 120), (300, 40), (310, 150)], fill=(30, 160, 70), outline=(255, 255, 255))
    for i in range(8):  # thin lines of one pixel and more, for sharp detail
        d.line([(150 + i * 10, 120), (150 + i * 10 + 40, 170)], fill=(0, 0, 0), width=1 + i % 3)
    d.text((30, 140), "Pixmora EPS", fill=(255, 255, 255))
    return image


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "pixmora.png")
    draw().save(out, optimize=True)


if __name__ == "__main__":
    main()
