#!/usr/bin/python3
"""What a frame's samples mean, by pydicom and numpy: values of a DICOM file's first frame,
measured over a rectangle, and the stored samples after each operation.

usage: sample_layouts_reference.py FILE LEFT TOP RIGHT BOTTOM X,Y [X,Y ...]
Prints key=value lines; lists are space separated.
"""
import sys

import numpy as np
import pydicom
from pydicom.pixel_data_handlers.util import convert_color_space


def stored_values(ds, raw):
    """Stored values of raw gray samples: bits HighBit-BitsStored+1..HighBit, sign-extended."""
    bits = int(ds.BitsStored)
    shift = int(ds.HighBit) + 1 - bits
    v = (raw.astype(np.int64) >> shift) & ((1 << bits) - 1)
    if int(ds.PixelRepresentation) == 1:
        v = np.where(v >= (1 << (bits - 1)), v - (1 << bits), v)
    return v


def with_values(ds, raw, values):
    bits = int(ds.BitsStored)
    shift = int(ds.HighBit) + 1 - bits
    field = ((1 << bits) - 1) << shift
    keep = raw.astype(np.int64) & ~field
    return (keep | ((values.astype(np.int64) & ((1 << bits) - 1)) << shift)).astype(raw.dtype)


def partial_to_rgb(ybr):
    y = ybr[..., 0].astype(np.float64) - 16
    cb = ybr[..., 1].astype(np.float64) - 128
    cr = ybr[..., 2].astype(np.float64) - 128
    r = 255 / 219 * y + 255 / 224 * 1.402 * cr
    g = 255 / 219 * y - 255 / 224 * (1.772 * 0.114 / 0.587) * cb - 255 / 224 * (
        1.402 * 0.299 / 0.587) * cr
    b = 255 / 219 * y + 255 / 224 * 1.772 * cb
    return np.clip(np.rint(np.stack([r, g, b], axis=-1)), 0, 255).astype(np.uint8)


def raw_frame(ds):
    """The first frame's samples as stored, one per pixel (chroma pairs given to each pixel)."""
    rows, cols = int(ds.Rows), int(ds.Columns)
    spp = int(ds.SamplesPerPixel)
    pi = ds.PhotometricInterpretation.strip()
    data = ds.PixelData
    if spp == 1:
        dtype = np.uint16 if int(ds.BitsAllocated) == 16 else np.uint8
        return np.frombuffer(data, dtype=dtype)[: rows * cols].reshape(rows, cols)
    if pi in ("YBR_FULL_422", "YBR_PARTIAL_422"):
        pairs = np.frombuffer(data, dtype=np.uint8)[: rows * cols * 2].reshape(rows, cols // 2, 4)
        out = np.empty((rows, cols, 3), dtype=np.uint8)
        out[:, 0::2, 0] = pairs[..., 0]
        out[:, 1::2, 0] = pairs[..., 1]
        out[:, 0::2, 1] = out[:, 1::2, 1] = pairs[..., 2]
        out[:, 0::2, 2] = out[:, 1::2, 2] = pairs[..., 3]
        return out
    flat = np.frombuffer(data, dtype=np.uint8)[: rows * cols * 3]
    if int(ds.get("PlanarConfiguration", 0)) == 1:
        return flat.reshape(3, rows, cols).transpose(1, 2, 0)
    return flat.reshape(rows, cols, 3)


def trunc_div(a, d):
    return np.trunc(a / d).astype(np.int64)


def smooth(v):
    out = v.copy()
    acc = sum(v[1 + dy:v.shape[0] - 1 + dy, 1 + dx:v.shape[1] - 1 + dx]
              for dy in (-1, 0, 1) for dx in (-1, 0, 1))
    out[1:-1, 1:-1] = trunc_div(acc, 9)
    return out


def sharpen(v, low, high):
    out = v.copy()
    c = v[1:-1, 1:-1]
    s = 12 * c - v[:-2, 1:-1] - v[2:, 1:-1] - v[1:-1, :-2] - v[1:-1, 2:]
    out[1:-1, 1:-1] = np.clip(trunc_div(s, 8), low, high)
    return out


def median_cross(v):
    out = v.copy()
    stack = np.stack([v[:-2, 1:-1], v[1:-1, :-2], v[1:-1, 1:-1], v[1:-1, 2:], v[2:, 1:-1]])
    out[1:-1, 1:-1] = np.median(stack, axis=0).astype(np.int64)
    return out


def main():
    ds = pydicom.dcmread(sys.argv[1])
    left, top, right, bottom = (int(a) for a in sys.argv[2:6])
    points = [tuple(int(c) for c in p.split(",")) for p in sys.argv[6:]]
    frame = raw_frame(ds)
    signed = int(ds.PixelRepresentation) == 1
    if frame.ndim == 3:
        pi = ds.PhotometricInterpretation.strip()
        if pi.startswith("YBR_FULL"):
            rgb = convert_color_space(frame, "YBR_FULL", "RGB")
        elif pi.startswith("YBR_PARTIAL"):
            rgb = partial_to_rgb(frame)
        else:
            rgb = frame
        print("rgb=" + " ".join(str(int(b)) for b in rgb.reshape(-1)))
        rgb = rgb.astype(np.int64)
        values = (30 * rgb[..., 0] + 59 * rgb[..., 1] + 11 * rgb[..., 2]) // 100
    else:
        values = stored_values(ds, frame)
    region = values[top:bottom + 1, left:right + 1]
    print("points=" + " ".join(str(int(values[y, x])) for x, y in points))
    uniq, counts = np.unique(region, return_counts=True)
    print("histogram=" + " ".join(f"{int(u)}:{int(c)}" for u, c in zip(uniq, counts)))
    print(f"min={int(region.min())}")
    print(f"max={int(region.max())}")
    print(f"mean={region.mean():.2f}")
    if frame.ndim == 3:
        return
    bits = int(ds.BitsStored)
    low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
    inverted = -values if signed else high - values
    for name, result in (("Invert", inverted), ("Smooth", smooth(values)),
                         ("Sharpen", sharpen(values, low, high)),
                         ("Median", median_cross(values))):
        words = with_values(ds, frame, result)
        print(f"{name}=" + " ".join(str(int(w)) for w in words.reshape(-1)))


main()
