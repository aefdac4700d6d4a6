"""Reference region filters and histogram with numpy/scipy, for the viewer core tests.

filter IN JOBS COLS ROWS BITS SPP SIGNED BITS_STORED
    JOBS holds one line per run, "OP FACTOR MODE LEFT TOP RIGHT BOTTOM OUT" with OP smooth,
    sharpen or median; each writes the filtered frame to its OUT.
histogram IN OUT COLS ROWS BITS SPP SIGNED LEFT TOP RIGHT BOTTOM
    writes 65536 little-endian int32 counts of the rectangle's values (16 bits read unsigned,
    RGB by luminance) to OUT.
"""
import sys

import numpy as np
from scipy import ndimage


def load(path, cols, rows, bits, spp, signed):
    raw = np.fromfile(path, dtype=np.uint8)
    if bits == 8:
        return raw.reshape(rows, cols, spp).astype(np.int64)
    dtype = "<i2" if signed else "<u2"
    return raw.view(dtype).reshape(rows, cols, 1).astype(np.int64)


def save(path, frame, bits, signed):
    if bits == 8:
        frame.astype(np.uint8).tofile(path)
    else:
        frame.astype("<i2" if signed else "<u2").tofile(path)


def trunc_div(a, d):
    return np.sign(a) * (np.abs(a) // d)


def region(cols, rows, left, top, right, bottom, reach):
    clamp = lambda v, n: min(max(v, 0), n - 1)
    left, right = clamp(left, cols), clamp(right, cols)
    top, bottom = clamp(top, rows), clamp(bottom, rows)
    return max(left, reach), max(top, reach), min(right, cols - reach - 1), min(bottom, rows - reach - 1)


def rgb_median(frame, offsets):
    rows, cols, _ = frame.shape
    out = frame.copy()
    keys = 30 * frame[:, :, 0] + 59 * frame[:, :, 1] + 11 * frame[:, :, 2]
    k = max(max(abs(dx), abs(dy)) for dx, dy in offsets)
    for y in range(k, rows - k):
        for x in range(k, cols - k):
            gathered = [(y + dy, x + dx) for dx, dy in offsets]
            order = np.argsort([-keys[p] for p in gathered], kind="stable")
            out[y, x] = frame[gathered[order[(len(gathered) - 1) // 2]]]
    return out


def filter_frame(frame, op, factor, mode, bits, signed, bits_stored):
    channels = [frame[:, :, c] for c in range(frame.shape[2])]
    if op == "smooth":
        side = 2 * factor + 1
        kernel = np.ones((side, side), dtype=np.int64)
        return np.stack([trunc_div(ndimage.correlate(c, kernel, mode="constant"), side * side)
                         for c in channels], axis=2), factor
    if op == "sharpen":
        k = 2 if factor == 5 else 1
        centre, div = (10, 6) if factor == 5 else (14 - 2 * factor, 10 - 2 * factor)
        kernel = np.zeros((2 * k + 1, 2 * k + 1), dtype=np.int64)
        kernel[k, k] = centre
        kernel[0, k] = kernel[2 * k, k] = kernel[k, 0] = kernel[k, 2 * k] = -1
        if bits == 8:
            lo, hi = 0, 255
        elif signed:
            lo, hi = -(1 << (bits_stored - 1)), (1 << (bits_stored - 1)) - 1
        else:
            lo, hi = 0, (1 << bits_stored) - 1
        return np.stack([np.clip(trunc_div(ndimage.correlate(c, kernel, mode="constant"), div), lo, hi)
                         for c in channels], axis=2), k
    k = factor
    if mode == 1:
        footprint = np.zeros((2 * k + 1, 2 * k + 1), dtype=bool)
        footprint[k, :] = True
        footprint[:, k] = True
        offsets = [(0, dy) for dy in range(-k, k + 1)] + [(dx, 0) for dx in range(-k, 0)] + \
                  [(dx, 0) for dx in range(1, k + 1)]
    else:
        footprint = np.ones((2 * k + 1, 2 * k + 1), dtype=bool)
        offsets = [(dx, dy) for dy in range(-k, k + 1) for dx in range(-k, k + 1)]
    if frame.shape[2] == 3:
        return rgb_median(frame, offsets), k
    return np.stack([ndimage.median_filter(c, footprint=footprint, mode="constant")
                     for c in channels], axis=2), k


def main():
    kind, src, dst = sys.argv[1:4]
    cols, rows, bits, spp, signed = (int(v) for v in sys.argv[4:9])
    frame = load(src, cols, rows, bits, spp, signed)
    if kind == "histogram":
        left, top, right, bottom = (int(v) for v in sys.argv[9:13])
        part = frame[top:bottom + 1, left:right + 1, :]
        if spp == 3:
            values = (30 * part[:, :, 0] + 59 * part[:, :, 1] + 11 * part[:, :, 2]) // 100
        else:
            values = part[:, :, 0] & 0xFFFF
        np.bincount(values.ravel(), minlength=65536).astype("<i4").tofile(dst)
        return
    bits_stored = int(sys.argv[9])
    with open(dst) as jobs:
        for line in jobs:
            if not line.strip():
                continue
            op, factor, mode, left, top, right, bottom, out_path = line.split()
            factor, mode = int(factor), int(mode)
            left, top, right, bottom = int(left), int(top), int(right), int(bottom)
            filtered, reach = filter_frame(frame, op, factor, mode, bits, signed, bits_stored)
            l, t, r, b = region(cols, rows, left, top, right, bottom, reach)
            out = frame.copy()
            if l <= r and t <= b:
                out[t:b + 1, l:r + 1, :] = filtered[t:b + 1, l:r + 1, :]
            save(out_path, out, bits, signed)

if __name__ == "__main__":
    main()
