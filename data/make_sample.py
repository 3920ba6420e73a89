#!/usr/bin/env python3
"""Writes the sample map and the two tile pictures of this folder.

The tiles use colours of the VGA default palette: grass in the dark and medium greens, water in
the blues with lighter wave crests. Both pictures repeat seamlessly, and no pixel is colour 0,
which the viewer treats as transparent.
"""
import math
import random
import struct

def tile(name, pixels):
    assert len(pixels) == 256 and 0 not in pixels
    data = struct.pack('<HH', 128, 16) + bytes(pixels)
    header = struct.pack('<BHHH', 0xFD, 0x9000, 0x0000, len(data))
    with open(name, 'wb') as f:
        f.write(header + data)

rng = random.Random(1994)

# Grass: dark green ground (120), medium green blades (2), a few bright tips (48, 47).
grass = [120] * 256
for _ in range(70):
    grass[rng.randrange(256)] = rng.choice([2, 2, 119, 192])
for _ in range(14):
    x, y = rng.randrange(16), rng.randrange(16)
    for k in range(rng.choice([2, 3])):
        grass[((y - k) % 16) * 16 + x] = 2
    grass[((y - 3) % 16) * 16 + x] = rng.choice([48, 47, 10])
tile('grass.nen', grass)

# Water: blue (32) with darker troughs (104) and short light crests (9, 55) in a staggered
# pattern, so that neighbouring cells join into a wavy surface.
water = [32] * 256
for y in range(16):
    for x in range(16):
        phase = (x + 4 * (y // 4)) % 16
        if y % 4 == 3:
            water[y * 16 + x] = 104 if phase < 8 else 32
        elif y % 4 == 0 and 2 <= phase <= 6:
            water[y * 16 + x] = 9 if phase in (3, 4, 5) else 55
tile('water.nen', water)

# The map: grass with two lakes and a river. Line n of the file is map column n, top to bottom.
# Rows 42-49 are empty (code 0): the viewer's view ends at row 41, and tiles there would only be
# warned of by the file tools as never shown.
def is_water(c, r):
    lake1 = ((c - 14) / 7.0) ** 2 + ((r - 12) / 5.0) ** 2 < 1
    lake2 = ((c - 36) / 6.0) ** 2 + ((r - 30) / 8.0) ** 2 < 1
    river = abs(r - (20 + 6 * math.sin(c / 6.0))) < 1.3 and 18 < c < 33
    return lake1 or lake2 or river

with open('map1.map', 'wb') as f:
    for c in range(50):
        f.write((','.join('0' if r >= 42 else '2' if is_water(c, r) else '1' for r in range(50)) + '\r\n').encode())
