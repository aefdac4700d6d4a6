#!/usr/bin/python3
"""Checks that saved images put every pixel where its source put it.

Usage: saved_geometry_check.py SOURCE SAVED...
Every pixel of SOURCE holds its own value. For each SAVED file, each pixel's patient position
(Image Position + column x column spacing x row direction + row x row spacing x column direction)
is compared with the position of the source pixel holding the same value. Prints the largest
distance per file and exits 1 when any exceeds 1e-4 mm, or a saved file keeps the source's SOP
Instance UID or is not DERIVED."""
import sys

import numpy as np
import pydicom


def positions(ds):
    rows, columns = int(ds.Rows), int(ds.Columns)
    iop = np.array([float(v) for v in ds.ImageOrientationPatient])
    ipp = np.array([float(v) for v in ds.ImagePositionPatient])
    row_spacing, column_spacing = (float(v) for v in ds.PixelSpacing)
    r, c = np.mgrid[0:rows, 0:columns]
    return (ipp[None, None, :] + (c * column_spacing)[..., None] * iop[None, None, :3]
            + (r * row_spacing)[..., None] * iop[None, None, 3:])


def main(argv):
    source = pydicom.dcmread(argv[1])
    where = {}
    source_positions = positions(source)
    for (r, c), value in np.ndenumerate(source.pixel_array):
        where[int(value)] = source_positions[r, c]
    failed = False
    for path in argv[2:]:
        saved = pydicom.dcmread(path)
        saved_positions = positions(saved)
        worst = 0.0
        for (r, c), value in np.ndenumerate(saved.pixel_array):
            worst = max(worst, float(np.linalg.norm(saved_positions[r, c] - where[int(value)])))
        derived = saved.ImageType[0] == "DERIVED"
        new_instance = saved.SOPInstanceUID != source.SOPInstanceUID
        print(f"{path}: largest distance {worst:.3g} mm, derived {derived}, new uid {new_instance}")
        failed |= worst > 1e-4 or not derived or not new_instance
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
