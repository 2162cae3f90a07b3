"""Each BMP of a folder to a PNG of the same name in another, by Pillow at
its defaults: a peer of the snapshots' bytes and time.

    pil_to_png.py IN_DIR OUT_DIR
"""
import glob
import os
import sys

from PIL import Image

for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.BMP"))):
    Image.open(path).save(os.path.join(sys.argv[2], os.path.basename(path)[:-4] + ".png"))
