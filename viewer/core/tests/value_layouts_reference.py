#!/usr/bin/python3
"""Files whose pixel values mean more than their stored samples, made with pydicom, and what
their values are by pydicom and numpy.

usage: value_layouts_reference.py make KIND OUT
       value_layouts_reference.py expect FILE FRAME LEFT TOP RIGHT BOTTOM X,Y [X,Y ...]

KIND: enhanced_ct (three frames, rescale and window per frame over shared functional groups),
modality_lut (a table with a first mapped value and clamping instead of a rescale),
modality_lut8 (the same over 8-bit samples), modality_lut_signed and modality_lut8_signed (a
table with a negative first mapped value over signed 16-bit and 8-bit samples), modality_lut_mono1
(modality_lut as MONOCHROME1), rgb, rgb_planar and ybr_full (8-bit colour), signed8
(signed bytes with a window of the file), signed8_plain (signed bytes, no window), ct (signed
16-bit with a rescale, for Invert), ct_bad_window (the same with a window centre "40,5").
`expect` prints key=value lines for frame FRAME (from 1): points (the values the pixels show),
min, max and histogram (stored values), shown_range, mean and stddev (shown values), window (width and
centre of the file for that frame, in shown units, or "none"), and for a Modality LUT the range
of its outputs (lut_range).
"""
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.util import apply_modality_lut, convert_color_space
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

ROWS, COLS = 10, 12


def base(sop_class, frames, bits, signed, photometric="MONOCHROME2"):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.PatientName = "Values^Test"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.Rows = ROWS
    ds.Columns = COLS
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 1 if signed else 0
    if frames > 1:
        ds.NumberOfFrames = frames
    return ds


def item(**values):
    d = Dataset()
    for k, v in values.items():
        setattr(d, k, v)
    return d


def enhanced_ct():
    ds = base("1.2.840.10008.5.1.4.1.1.2.1", 3, 16, True)
    rng = np.random.default_rng(56)
    frames = rng.integers(-200, 3000, size=(3, ROWS, COLS)).astype(np.int16)
    ds.PixelData = frames.tobytes()
    shared = item(
        PixelMeasuresSequence=Sequence([item(PixelSpacing=[0.5, 0.5], SliceThickness=1)]),
        PixelValueTransformationSequence=Sequence(
            [item(RescaleIntercept=-1024, RescaleSlope=1, RescaleType="HU")]),
        FrameVOILUTSequence=Sequence([item(WindowCenter=50, WindowWidth=350)]))
    ds.SharedFunctionalGroupsSequence = Sequence([shared])
    per_frame = [
        # frame 1: its own window, the shared rescale
        item(FrameVOILUTSequence=Sequence([item(WindowCenter=[40, 300], WindowWidth=[400, 1500])])),
        # frame 2: its own rescale and window
        item(PixelValueTransformationSequence=Sequence(
            [item(RescaleIntercept=-2048, RescaleSlope=2, RescaleType="HU")]),
             FrameVOILUTSequence=Sequence([item(WindowCenter=500, WindowWidth=2000)])),
        # frame 3: the shared values
        item(FrameContentSequence=Sequence([item(FrameAcquisitionNumber=3)])),
    ]
    ds.PerFrameFunctionalGroupsSequence = Sequence(per_frame)
    return ds


def modality_lut8():
    """8-bit samples through a table that turns them round and bends them."""
    ds = base("1.2.840.10008.5.1.4.1.1.7", 1, 8, False)
    rng = np.random.default_rng(60)
    ds.PixelData = rng.integers(0, 256, size=(ROWS, COLS)).astype(np.uint8).tobytes()
    x = np.arange(240)
    lut = Dataset()
    lut.LUTDescriptor = [240, 10, 16]
    lut.ModalityLUTType = "OD"
    lut.add_new(0x00283006, "US", (3000 - x * x // 25).astype(np.uint16).tolist())
    ds.ModalityLUTSequence = Sequence([lut])
    return ds


def modality_lut():
    ds = base("1.2.840.10008.5.1.4.1.1.7", 1, 16, False)
    ds.BitsStored = 12
    ds.HighBit = 11
    rng = np.random.default_rng(57)
    ds.PixelData = rng.integers(0, 4096, size=(ROWS, COLS)).astype(np.uint16).tobytes()
    # First mapped value 1000, 2000 entries: values below take the first entry, beyond the last.
    entries = ((np.arange(2000, dtype=np.int64) ** 2) // 1000 + 7).astype(np.uint16)
    lut = Dataset()
    lut.LUTDescriptor = [2000, 1000, 16]
    lut.ModalityLUTType = "OD"
    lut.add_new(0x00283006, "US", entries.tolist())
    ds.ModalityLUTSequence = Sequence([lut])
    return ds


def modality_lut_signed(bits):
    """Signed samples (16 bits or bytes) through a table whose first mapped value is negative."""
    ds = base("1.2.840.10008.5.1.4.1.1.7", 1, bits, True)
    rng = np.random.default_rng(62)
    if bits == 16:
        values = rng.integers(-2048, 2048, size=(ROWS, COLS)).astype(np.int16)
        first, count = -1500, 3000
    else:
        values = rng.integers(-128, 128, size=(ROWS, COLS)).astype(np.int8)
        first, count = -100, 200
    ds.PixelData = values.tobytes()
    x = np.arange(count, dtype=np.int64)
    lut = Dataset()
    lut.add_new(0x00283002, "SS", [count, first, 16])
    lut.ModalityLUTType = "OD"
    lut.add_new(0x00283006, "US", (500 + (x - count // 3) ** 2 // 80).astype(np.uint16).tolist())
    ds.ModalityLUTSequence = Sequence([lut])
    return ds


def modality_lut_mono1():
    ds = modality_lut()
    ds.PhotometricInterpretation = "MONOCHROME1"
    return ds


def signed8(window):
    ds = base("1.2.840.10008.5.1.4.1.1.7", 1, 8, True)
    rng = np.random.default_rng(58)
    ds.PixelData = rng.integers(-128, 128, size=(ROWS, COLS)).astype(np.int8).tobytes()
    if window:
        ds.WindowCenter = -30
        ds.WindowWidth = 200
    return ds


def ct():
    ds = base("1.2.840.10008.5.1.4.1.1.2", 1, 16, True)
    rng = np.random.default_rng(59)
    values = rng.integers(-1000, 3000, size=(ROWS, COLS)).astype(np.int16)
    values[0, COLS - 1] = -32768  # the most negative value, outside the points and rectangle
    ds.PixelData = values.tobytes()
    ds.RescaleIntercept = -1024
    ds.RescaleSlope = 1
    ds.WindowCenter = 40
    ds.WindowWidth = 400
    return ds


def ct_bad_window():
    """The CT with a window centre written with a decimal comma (as LO, which pydicom keeps)."""
    ds = ct()
    del ds.WindowCenter
    ds.add_new(0x00281050, "LO", "40,5")
    return ds


def colour(photometric, planar=0):
    """8-bit colour, interleaved or planar, as RGB or as YBR_FULL samples."""
    ds = base("1.2.840.10008.5.1.4.1.1.7", 1, 8, False, photometric)
    ds.SamplesPerPixel = 3
    ds.PlanarConfiguration = planar
    rng = np.random.default_rng(61)
    samples = rng.integers(0, 256, size=(ROWS, COLS, 3)).astype(np.uint8)
    ds.PixelData = (samples.transpose(2, 0, 1) if planar else samples).tobytes()
    return ds


def first(value):
    return float(value[0]) if isinstance(value, pydicom.multival.MultiValue) else float(value)


def frame_values(ds, n):
    """The rescale and window of frame n (from 0), per frame over shared, or of the data set."""
    slope, intercept, window = 1.0, 0.0, None
    if "RescaleSlope" in ds:
        slope, intercept = float(ds.RescaleSlope), float(ds.RescaleIntercept)
    if "WindowCenter" in ds:
        window = (first(ds.WindowWidth), first(ds.WindowCenter))
    groups = []
    if "SharedFunctionalGroupsSequence" in ds:
        groups.append(ds.SharedFunctionalGroupsSequence[0])
    if "PerFrameFunctionalGroupsSequence" in ds:
        groups.append(ds.PerFrameFunctionalGroupsSequence[n])
    for g in groups:
        if "PixelValueTransformationSequence" in g:
            t = g.PixelValueTransformationSequence[0]
            slope, intercept = float(t.RescaleSlope), float(t.RescaleIntercept)
        if "FrameVOILUTSequence" in g:
            v = g.FrameVOILUTSequence[0]
            window = (first(v.WindowWidth), first(v.WindowCenter))
    return slope, intercept, window


def expect_colour(ds, stored, left, top, right, bottom, points):
    """Colour pixels show their grey, Trunc(0.3 R + 0.59 G + 0.11 B); the deviation is of the
    grey before truncation around the mean of the truncated one."""
    rgb = stored
    if ds.PhotometricInterpretation != "RGB":
        rgb = convert_color_space(stored, ds.PhotometricInterpretation, "RGB")
    rgb = rgb.astype(np.int64)
    weighted = 30 * rgb[..., 0] + 59 * rgb[..., 1] + 11 * rgb[..., 2]
    grey = weighted // 100
    print("points=" + " ".join(str(int(grey[y, x])) for x, y in points))
    region = grey[top:bottom + 1, left:right + 1]
    exact = weighted[top:bottom + 1, left:right + 1] / 100.0
    mean = region.mean()
    print(f"mean={mean:.2f}")
    print(f"stddev={np.sqrt(((exact - mean) ** 2).sum() / (exact.size - 1)):.2f}")


def expect(args):
    ds = pydicom.dcmread(args[0])
    n = int(args[1]) - 1
    left, top, right, bottom = (int(a) for a in args[2:6])
    points = [tuple(int(c) for c in p.split(",")) for p in args[6:]]
    stored = ds.pixel_array
    if int(getattr(ds, "NumberOfFrames", 1)) > 1:
        stored = stored[n]
    slope, intercept, window = frame_values(ds, n)
    if int(ds.SamplesPerPixel) == 3:
        expect_colour(ds, stored, left, top, right, bottom, points)
        return
    stored = stored.astype(np.int64)
    if "ModalityLUTSequence" in ds:
        shown = apply_modality_lut(stored, ds).astype(np.float64)
    elif int(ds.BitsAllocated) == 8:
        shown = stored.astype(np.float64)  # bytes are shown as stored
    else:
        shown = stored * slope + intercept
    region = stored[top:bottom + 1, left:right + 1]
    shown_region = shown[top:bottom + 1, left:right + 1]
    print("points=" + " ".join(str(int(np.trunc(shown[y, x]))) for x, y in points))
    print(f"min={int(region.min())}")
    print(f"max={int(region.max())}")
    uniq, counts = np.unique(region, return_counts=True)
    print("histogram=" + " ".join(f"{int(u)}:{int(c)}" for u, c in zip(uniq, counts)))
    print(f"shown_range={int(shown_region.min())} {int(shown_region.max())}")
    print(f"mean={shown_region.mean():.2f}")
    print(f"stddev={shown_region.std(ddof=1):.2f}")
    print("window=" + ("none" if window is None else f"{window[0]!r} {window[1]!r}"))
    print(f"rescale={slope!r} {intercept!r}")
    if "ModalityLUTSequence" in ds:
        entries = ds.ModalityLUTSequence[0].LUTData
        print(f"lut_range={int(min(entries))} {int(max(entries))}")


def main():
    if sys.argv[1] == "make":
        kind, out = sys.argv[2], sys.argv[3]
        ds = {"enhanced_ct": enhanced_ct, "modality_lut": modality_lut,
              "modality_lut8": modality_lut8, "rgb": lambda: colour("RGB"),
              "ybr_full": lambda: colour("YBR_FULL"), "rgb_planar": lambda: colour("RGB", 1),
              "modality_lut_signed": lambda: modality_lut_signed(16),
              "modality_lut8_signed": lambda: modality_lut_signed(8),
              "modality_lut_mono1": modality_lut_mono1,
              "signed8": lambda: signed8(True), "signed8_plain": lambda: signed8(False),
              "ct": ct, "ct_bad_window": ct_bad_window}[kind]()
        ds.save_as(out, write_like_original=False)
    else:
        expect(sys.argv[2:])


main()
