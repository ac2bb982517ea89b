# Writes the bitmap fixtures of the material tests with PIL: a true-colour
# and a palettised image, a file whose header is damaged, one cut short
# inside its header, and an empty one.
import os
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rgb = Image.new('RGB', (8, 4))
for y in range(4):
    for x in range(8):
        rgb.putpixel((x, y), (x * 30, y * 60, 200))
rgb.save(os.path.join(out, 'rgb.bmp'))
pal = Image.new('P', (4, 4))
pal.putpalette([i for c in range(256) for i in (c, 255 - c, c // 2)])
for y in range(4):
    for x in range(4):
        pal.putpixel((x, y), x + 4 * y)
pal.save(os.path.join(out, 'pal.bmp'))
data = bytearray(open(os.path.join(out, 'rgb.bmp'), 'rb').read())
bad = bytearray(data)
bad[28:30] = (13).to_bytes(2, 'little')  # no such bit count
open(os.path.join(out, 'badbits.bmp'), 'wb').write(bad)
open(os.path.join(out, 'cut.bmp'), 'wb').write(data[:20])
open(os.path.join(out, 'empty.bmp'), 'wb').write(b'')
