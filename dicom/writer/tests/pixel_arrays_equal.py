"""Compares pydicom's pixel arrays of saved files with their source's.

Arguments: SOURCE then pairs OUTPUT FRAME, FRAME the source frame (from 0) the output holds alone,
or -1 when it holds them all. Each output must say PHOTOMETRIC (the environment variable; any when
unset). Prints one line per output; exits 1 when any differs.
"""

import os
import sys

import numpy as np
import pydicom


def main(argv):
    source = pydicom.dcmread(argv[1]).pixel_array
    frames = int(pydicom.dcmread(argv[1], stop_before_pixels=True).get("NumberOfFrames", 1) or 1)
    photometric = os.environ.get("PHOTOMETRIC")
    failed = False
    for out, frame in zip(argv[2::2], argv[3::2]):
        ds = pydicom.dcmread(out)
        got = ds.pixel_array
        expected = source if int(frame) < 0 or frames == 1 else source[int(frame)]
        same = got.shape == expected.shape and np.array_equal(got, expected)
        said = str(ds.PhotometricInterpretation)
        ok = same and (photometric is None or said == photometric)
        worst = (int(np.max(np.abs(got.astype(int) - expected.astype(int))))
                 if got.shape == expected.shape else -1)
        print(f"{out}: {said}, shape {got.shape}, largest difference {worst}"
              f"{'' if ok else '  DIFFERS'}")
        failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
