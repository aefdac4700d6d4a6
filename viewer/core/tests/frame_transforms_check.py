#!/usr/bin/python3
"""Checks frame transforms against numpy. Reads the manifest written by the transform peer test:
one line per case "name dtype rows columns samples bitsStored ops input output" (ops joined by
'+'), with raw little-endian files; prints every mismatch and exits 1 when there is any."""
import sys

import numpy as np


def apply(op, a, dtype, bits_stored):
    if op == "CW90":
        return np.rot90(a, k=-1, axes=(0, 1))
    if op == "CCW90":
        return np.rot90(a, k=1, axes=(0, 1))
    if op == "CW180":
        return np.rot90(a, k=2, axes=(0, 1))
    if op == "FlipH":
        return np.fliplr(a)
    if op == "FlipV":
        return np.flipud(a)
    if op == "Invert":
        if dtype == "u1":
            return (255 - a.astype(np.int32)).astype(np.uint8)
        if dtype == "i2":
            return (-a.astype(np.int32)).astype(np.int16)
        top = (1 << bits_stored) - 1
        return ((top - a.astype(np.int64)) % 65536).astype(np.uint16)
    raise ValueError(op)


def main(manifest):
    bad = 0
    with open(manifest) as f:
        for line in f:
            name, dtype, rows, cols, samples, bits, ops, src, dst = line.split()
            rows, cols, samples, bits = int(rows), int(cols), int(samples), int(bits)
            a = np.fromfile(src, dtype="<" + dtype).reshape(rows, cols, samples)
            for op in ops.split("+"):
                a = apply(op, a, dtype, bits)
            got = np.fromfile(dst, dtype="<" + dtype)
            if got.size != a.size or not np.array_equal(got.reshape(a.shape), a):
                print("mismatch:", name, ops)
                bad += 1
    print("cases checked with", bad, "mismatches")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
