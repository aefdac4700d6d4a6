#!/usr/bin/python3
"""Fixtures and references for what a file says about its pixels beyond rescale and window:
palette colours, VOI LUTs, VOI LUT functions, overlay planes, 8-bit MONOCHROME1 and 8-bit grey
through a Modality LUT or a VOI LUT.

usage:
  picture_layouts_reference.py make DIR
      writes the fixtures into DIR; prints one line per layout:
      NAME FRAMES PEER [DCMJ2PNM OPTIONS...]
      PEER is "dcmj2pnm" (the picture is dcmj2pnm's with the options) or "numpy" (the picture
      is DIR/NAME.ref<frame>.pnm, made here with pydicom and numpy).
  picture_layouts_reference.py values X,Y[;X,Y ...] FILE [FILE ...]
      prints "FILE FRAME X,Y INDEX RED GREEN BLUE" per frame and point: pydicom's stored value
      and, for PALETTE COLOR, pydicom's colour of it (16-bit entries by their high byte).
"""
import os
import subprocess
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.util import apply_color_lut, apply_windowing
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

ROWS, COLS = 16, 24
PALETTES = "/usr/lib/python3/dist-packages/pydicom/data/palettes"
rng = np.random.default_rng(56)


def base(photometric, bits, stored, frames=1, signed=0):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.Rows, ds.Columns = ROWS, COLS
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = bits, stored, stored - 1
    ds.PixelRepresentation = signed
    if frames > 1:
        ds.NumberOfFrames = frames
    return ds


def set_pixels(ds, values):
    dtype = np.uint16 if ds.BitsAllocated == 16 else np.uint8
    ds.PixelData = np.asarray(values).astype(dtype).tobytes()
    ds["PixelData"].VR = "OW" if ds.BitsAllocated == 16 else "OB"


def save(ds, path):
    ds.save_as(path, write_like_original=False)


def palette_tables(ds, count, first, bits, red, green, blue, segmented=False):
    for colour, data in (("Red", red), ("Green", green), ("Blue", blue)):
        setattr(ds, colour + "PaletteColorLookupTableDescriptor", [count, first, bits])
        ds[f"{colour}PaletteColorLookupTableDescriptor"].VR = "US"
        name = ("Segmented" if segmented else "") + colour + "PaletteColorLookupTableData"
        dtype = np.uint8 if bits == 8 and (segmented or len(data) == count) else np.uint16
        setattr(ds, name, np.asarray(data, dtype=dtype).tobytes())
        ds[name].VR = "OW"


def indices(frames, low, high):
    return rng.integers(low, high + 1, size=(frames, ROWS, COLS))


def ramp16(count):
    x = np.arange(count)
    red = (65535 * x / (count - 1)).astype(np.int64)
    green = (65535 * (0.5 + 0.5 * np.sin(x / 37.0))).astype(np.int64)
    blue = (65535 - red)
    return red, green, blue


def make_palettes(out, lines):
    hot = pydicom.dcmread(os.path.join(PALETTES, "hotiron.dcm"))
    tables8 = [np.frombuffer(hot[f"{c}PaletteColorLookupTableData"].value, np.uint8)
               for c in ("Red", "Green", "Blue")]
    for frames in (1, 3):
        ds = base("PALETTE COLOR", 8, 8, frames)
        palette_tables(ds, 256, 0, 8, *tables8)
        set_pixels(ds, indices(frames, 0, 255))
        name = f"palette_i8_e8_f{frames}"
        save(ds, os.path.join(out, name + ".dcm"))
        lines.append((name, frames, "dcmj2pnm"))
    for frames in (1, 2):
        ds = base("PALETTE COLOR", 8, 8, frames)
        palette_tables(ds, 200, 10, 16, *ramp16(200))
        set_pixels(ds, indices(frames, 0, 255))
        name = f"palette_i8_e16_first10_f{frames}"
        save(ds, os.path.join(out, name + ".dcm"))
        lines.append((name, frames, "dcmj2pnm"))
    for frames in (1, 2):
        ds = base("PALETTE COLOR", 16, 12, frames)
        palette_tables(ds, 3000, 500, 16, *ramp16(3000))
        set_pixels(ds, indices(frames, 0, 4095))
        name = f"palette_i16_e16_first500_f{frames}"
        save(ds, os.path.join(out, name + ".dcm"))
        lines.append((name, frames, "dcmj2pnm"))
    # Segmented, 8-bit entries (segments in bytes), from pydicom's own palette.
    fall = pydicom.dcmread(os.path.join(PALETTES, "fall.dcm"))
    ds = base("PALETTE COLOR", 8, 8, 2)
    palette_tables(ds, 256, 0, 8, *[np.frombuffer(
        fall[f"Segmented{c}PaletteColorLookupTableData"].value, np.uint8)
        for c in ("Red", "Green", "Blue")], segmented=True)
    set_pixels(ds, indices(2, 0, 255))
    save(ds, os.path.join(out, "palette_segmented_e8_f2.dcm"))
    lines.append(("palette_segmented_e8_f2", 2, "numpy"))
    # Segmented, 16-bit entries: discrete, linear and indirect segments.
    red = [0, 3, 0, 1000, 2000, 1, 2000, 65535, 2, 1, 0, 0, 1, 2090, 0]
    green = [0, 1, 65535, 1, 4095, 0]
    blue = [0, 2, 100, 200, 1, 2000, 300, 1, 2094, 65000]
    ds = base("PALETTE COLOR", 16, 12, 1)
    palette_tables(ds, 4096, 0, 16, red, green, blue, segmented=True)
    set_pixels(ds, indices(1, 0, 4095))
    save(ds, os.path.join(out, "palette_segmented_e16.dcm"))
    lines.append(("palette_segmented_e16", 1, "numpy"))
    # RLE Lossless, one and several frames.
    for source in ("palette_i8_e16_first10_f2", "palette_i16_e16_first500_f1"):
        name = source + "_rle"
        subprocess.run(["dcmcrle", os.path.join(out, source + ".dcm"),
                        os.path.join(out, name + ".dcm")], check=True)
        frames = 2 if source.endswith("f2") else 1
        lines.append((name, frames, "dcmj2pnm"))


def make_voi(out, lines):
    x = np.arange(2048)
    curve = (4095 * (x / 2047.0) ** 0.5).astype(np.int64)
    for frames, photometric in ((1, "MONOCHROME2"), (2, "MONOCHROME2"), (1, "MONOCHROME1")):
        ds = base(photometric, 16, 12, frames)
        ds.RescaleIntercept, ds.RescaleSlope = "-1024", "1"
        item = Dataset()
        item.add_new(0x00283002, "SS", [2048, -200, 12])
        item.add_new(0x00283006, "OW", curve.astype(np.uint16).tobytes())
        item.LUTExplanation = "GAMMA"
        ds.VOILUTSequence = Sequence([item])
        set_pixels(ds, indices(frames, 0, 4095))
        name = f"voi_lut_{photometric.lower()}_f{frames}"
        save(ds, os.path.join(out, name + ".dcm"))
        lines.append((name, frames, "dcmj2pnm", "+Wl", "1"))
    # A VOI LUT behind a Modality LUT: the VOI table's input is the Modality LUT's output.
    ds = base("MONOCHROME2", 16, 12, 1)
    modality = Dataset()
    modality.add_new(0x00283002, "US", [4096, 0, 16])
    modality.ModalityLUTType = "US"
    modality.add_new(0x00283006, "OW", (1000 + 2 * curve.repeat(2)).astype(np.uint16).tobytes())
    ds.ModalityLUTSequence = Sequence([modality])
    item = Dataset()
    item.add_new(0x00283002, "US", [8192, 1000, 8])
    item.add_new(0x00283006, "OW", (np.arange(8192) * 255 // 8191).astype(np.uint16).tobytes())
    ds.VOILUTSequence = Sequence([item])
    set_pixels(ds, indices(1, 0, 4095))
    save(ds, os.path.join(out, "voi_lut_after_modality_lut.dcm"))
    lines.append(("voi_lut_after_modality_lut", 1, "dcmj2pnm", "+Wl", "1"))
    for function in ("SIGMOID", "LINEAR_EXACT"):
        ds = base("MONOCHROME2", 16, 12, 1)
        ds.VOILUTFunction = function
        if function == "SIGMOID":
            ds.WindowCenter, ds.WindowWidth = "1500", "1200"
            ramp = np.tile(np.linspace(0, 4095, COLS).astype(np.int64), (ROWS, 1))
            values = (ramp + rng.integers(0, 50, size=(ROWS, COLS))) % 4096
        else:
            # A narrow window, where the exact line and the plain one part by many levels.
            ds.WindowCenter, ds.WindowWidth = "2000.5", "4"
            values = np.tile(1990 + np.arange(COLS), (ROWS, 1))
        set_pixels(ds, values[None])
        name = "voi_function_" + function.lower()
        save(ds, os.path.join(out, name + ".dcm"))
        # LINEAR_EXACT has no DCMTK option: pydicom's windowing is the reference.
        if function == "SIGMOID":
            lines.append((name, 1, "dcmj2pnm", "+Wi", "1", "+Wfs"))
        else:
            write_windowed(ds, values, os.path.join(out, name + ".ref1.pnm"))
            lines.append((name, 1, "numpy"))


def write_windowed(ds, values, path):
    shown = apply_windowing(values.astype(np.float64), ds)
    low, high = 0.0, float(2 ** int(ds.BitsStored) - 1)
    grey = np.clip(np.rint((shown - low) * 255.0 / (high - low)), 0, 255).astype(np.uint8)
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (COLS, ROWS))
        f.write(grey.tobytes())


def overlay_bits(mask):
    return np.packbits(mask.astype(np.uint8).ravel(), bitorder="little").tobytes()


def make_overlays(out, lines):
    for photometric in ("MONOCHROME2", "MONOCHROME1"):
        ds = base(photometric, 8, 8, 2)
        set_pixels(ds, indices(2, 20, 200))
        small = rng.integers(0, 2, size=(6, 10))
        ds.add_new(0x60000010, "US", 6)
        ds.add_new(0x60000011, "US", 10)
        ds.add_new(0x60000040, "CS", "G")
        ds.add_new(0x60000050, "SS", [3, 5])
        ds.add_new(0x60000100, "US", 1)
        ds.add_new(0x60000102, "US", 0)
        ds.add_new(0x60003000, "OW", overlay_bits(small))
        two = np.zeros((2, ROWS, COLS), np.uint8)
        two[0, 12, :] = 1
        two[1, :, 20] = 1
        ds.add_new(0x60020010, "US", ROWS)
        ds.add_new(0x60020011, "US", COLS)
        ds.add_new(0x60020015, "IS", "2")
        ds.add_new(0x60020040, "CS", "G")
        ds.add_new(0x60020050, "SS", [1, 1])
        ds.add_new(0x60020051, "US", 1)
        ds.add_new(0x60020100, "US", 1)
        ds.add_new(0x60020102, "US", 0)
        ds.add_new(0x60023000, "OW", overlay_bits(two))
        name = "overlay_planes_" + photometric.lower()
        save(ds, os.path.join(out, name + ".dcm"))
        lines.append((name, 2, "dcmj2pnm", "+Ww", "127", "256"))
    ds = base("MONOCHROME2", 16, 12, 1)
    values = indices(1, 0, 4095)
    values[0, 4:7, 3:15] |= 1 << 15
    set_pixels(ds, values)
    ds.add_new(0x60000010, "US", ROWS)
    ds.add_new(0x60000011, "US", COLS)
    ds.add_new(0x60000040, "CS", "G")
    ds.add_new(0x60000050, "SS", [1, 1])
    ds.add_new(0x60000100, "US", 16)
    ds.add_new(0x60000102, "US", 15)
    save(ds, os.path.join(out, "overlay_in_samples.dcm"))
    lines.append(("overlay_in_samples", 1, "dcmj2pnm", "+Wm"))


def make_monochrome1(out, lines):
    ds = base("MONOCHROME1", 8, 8, 1)
    ramp = np.tile(np.linspace(0, 255, COLS).astype(np.int64), (ROWS, 1))
    set_pixels(ds, ramp[None])
    save(ds, os.path.join(out, "monochrome1_8bit.dcm"))
    lines.append(("monochrome1_8bit", 1, "dcmj2pnm", "+Ww", "127", "256"))


def make_tables_8bit(out, lines):
    """8-bit grey through a Modality LUT (with a window of the file in its output) and through
    a VOI LUT without a window: what shows is not the stored bytes. Smooth pictures, so that
    their JPEG exports stay within a few levels."""
    ds = base("MONOCHROME2", 8, 8, 1)
    x = np.arange(256)
    smooth = np.add.outer(np.linspace(0, 60, ROWS), np.linspace(40, 190, COLS)).astype(np.int64)
    modality = Dataset()
    modality.add_new(0x00283002, "US", [256, 0, 16])
    modality.ModalityLUTType = "OD"
    modality.add_new(0x00283006, "US", (4000 - x * x // 20).tolist())
    ds.ModalityLUTSequence = Sequence([modality])
    ds.WindowCenter, ds.WindowWidth = "2400", "3000"
    set_pixels(ds, smooth[None])
    save(ds, os.path.join(out, "modality_lut_8bit.dcm"))
    lines.append(("modality_lut_8bit", 1, "dcmj2pnm", "+Wi", "1"))
    ds = base("MONOCHROME2", 8, 8, 1)
    voi = Dataset()
    voi.add_new(0x00283002, "US", [256, 0, 12])
    voi.add_new(0x00283006, "OW", (4095 * (x / 255.0) ** 0.4).astype(np.uint16).tobytes())
    ds.VOILUTSequence = Sequence([voi])
    set_pixels(ds, smooth[None])
    save(ds, os.path.join(out, "voi_lut_8bit.dcm"))
    lines.append(("voi_lut_8bit", 1, "dcmj2pnm", "+Wl", "1"))


def make(out):
    lines = []
    make_palettes(out, lines)
    make_voi(out, lines)
    make_overlays(out, lines)
    make_monochrome1(out, lines)
    make_tables_8bit(out, lines)
    for line in lines:
        name = line[0]
        if line[2] == "numpy" and name.startswith("palette"):
            write_palette_refs(os.path.join(out, name + ".dcm"), line[1], out, name)
        print(" ".join(str(v) for v in line))


def frames_of(ds):
    arr = ds.pixel_array
    return arr[None] if int(ds.get("NumberOfFrames", 1)) == 1 else arr


def colours8(ds, arr):
    rgb = apply_color_lut(arr, ds)
    if rgb.dtype != np.uint8:
        rgb = (rgb >> 8).astype(np.uint8)
    return rgb


def write_palette_refs(path, frames, out, name):
    ds = pydicom.dcmread(path)
    for i, arr in enumerate(frames_of(ds)):
        rgb = colours8(ds, arr)
        with open(os.path.join(out, f"{name}.ref{i + 1}.pnm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (COLS, ROWS))
            f.write(rgb.astype(np.uint8).tobytes())


def values(points, paths):
    for path in paths:
        ds = pydicom.dcmread(path)
        palette = ds.PhotometricInterpretation == "PALETTE COLOR"
        for frame, arr in enumerate(frames_of(ds), start=1):
            rgb = colours8(ds, arr) if palette else None
            for p in points.split(";"):
                x, y = (int(v) for v in p.split(","))
                c = rgb[y, x] if palette else (0, 0, 0)
                print(f"{path} {frame} {x},{y} {int(arr[y, x])} {int(c[0])} {int(c[1])} {int(c[2])}")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        values(sys.argv[2], sys.argv[3:])
