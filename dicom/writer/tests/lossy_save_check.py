"""Compares a lossy save with its source as pydicom reads them.

Usage: lossy_save_check.py SOURCE SAVED DECODED
SOURCE is the native file that was saved, SAVED the JPEG file written, DECODED what DCMTK's
dcmdjpeg made of SAVED. Prints one "name value" line each: the largest difference of the
modality values (stored value x slope + intercept) of DECODED against SOURCE, and what SAVED says
about itself.
"""

import sys

import numpy as np
import pydicom


def modality(ds):
    values = ds.pixel_array.astype(np.float64)
    slope = float(getattr(ds, "RescaleSlope", 1))
    intercept = float(getattr(ds, "RescaleIntercept", 0))
    return values * slope + intercept


def values(value):
    return [str(v) for v in value] if isinstance(value, pydicom.multival.MultiValue) else [str(value)]


def main(argv):
    source = pydicom.dcmread(argv[1])
    saved = pydicom.dcmread(argv[2])
    decoded = pydicom.dcmread(argv[3])
    print("worst", float(np.max(np.abs(modality(decoded) - modality(source)))))
    print("bits", decoded.BitsStored, decoded.HighBit, decoded.PixelRepresentation)
    print("lossy", saved.LossyImageCompression)
    print("method", "\\".join(values(saved[0x00282114].value)))
    print("ratio", float(values(saved[0x00282112].value)[-1]))
    print("new_uid", int(saved.SOPInstanceUID != source.SOPInstanceUID))
    print("meta_uid", int(saved.file_meta.MediaStorageSOPInstanceUID == saved.SOPInstanceUID))
    print("image_type", saved.ImageType[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
