"""Mean and standard deviation of rectangle and ellipse regions, computed with numpy.

Reads a case list (one case a line: kind layout columns rows slope intercept x1 y1 x2 y2 path)
and prints "mean dev" per case, or "none" when the region holds at most one pixel.
"""
import math
import sys

import numpy as np


def values(layout, columns, rows, path):
    raw = np.fromfile(path, dtype=np.uint8)
    if layout == "gray8":
        v = raw.reshape(rows, columns).astype(np.float64)
        return v, v
    if layout == "rgb8":
        px = raw.reshape(rows, columns, 3).astype(np.int64)
        w = 30 * px[..., 0] + 59 * px[..., 1] + 11 * px[..., 2]
        return (w // 100).astype(np.float64), w / 100.0
    dtype = "<i2" if layout == "s16" else "<u2"
    v = np.fromfile(path, dtype=dtype).reshape(rows, columns).astype(np.float64)
    return v, v


def axis(lo, hi, size):
    return np.arange(max(math.ceil(lo), 0), min(math.trunc(hi), size - 1) + 1)


def main():
    for line in open(sys.argv[1]):
        kind, layout, c, r, slope, icpt, x1, y1, x2, y2, path = line.split()
        c, r = int(c), int(r)
        slope, icpt = float(slope), float(icpt)
        x1, y1, x2, y2 = map(float, (x1, y1, x2, y2))
        summed, exact = values(layout, c, r, path)
        cols, rws = axis(x1, x2, c), axis(y1, y2, r)
        if len(cols) * len(rws) <= 1:
            print("none")
            continue
        cc, rr = np.meshgrid(cols, rws)
        if kind == "ellipse":
            a, b = (x2 - x1) / 2, (y2 - y1) / 2
            cx, cy = x1 + a, y1 + b
            d = np.clip(a * a - (cc - cx) ** 2, 0, None)
            h = np.sqrt(d) * b / a
            top, bottom = np.ceil(cy - h), np.trunc(cy + h)
            mask = (top < rr) & (rr < bottom)
        else:
            mask = np.ones(cc.shape, dtype=bool)
        s = summed[rr[mask], cc[mask]]
        e = exact[rr[mask], cc[mask]]
        n = s.size
        rescaled = layout in ("s16", "u16")
        mean = s.sum() / n if n else 0.0
        if rescaled:
            mean = mean * slope + icpt
            e = e * slope + icpt
        dev = math.sqrt(((e - mean) ** 2).sum() / (n - 1)) if n >= 2 else 0.0
        print("%.6f %.6f" % (mean, dev))


main()
