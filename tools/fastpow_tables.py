#!/usr/bin/python3
"""The tables of focbisect/fastpow.hpp's exp/log power, and the constants its
error bound rests on, from 300-bit arithmetic (mpmath, Debian python3-mpmath).

    /usr/bin/python3 tools/fastpow_tables.py

Prints log c for the 16 pieces' centres and 2^(j/16), each rounded to the
nearest double, as C++ hexadecimal literals; then the split of ln2/16, and
the largest |s|, |log c|, the smallest |log m| off the piece around 1, the
largest |log(m/c)| / |log m| there, and the truncation bounds of both series
in units of 2^-53.
"""
import struct

import mpmath

mpmath.mp.prec = 300
U = mpmath.mpf(2) ** -53
START = 0x3FE6800000000000  # 0.703125: the reduction's range starts here
PIECE = 1 << 48  # one piece, in the bits


def double(bits):
    return mpmath.mpf(struct.unpack("<d", struct.pack("<Q", bits))[0])


def literal(x):
    return float(x).hex()  # float() rounds to nearest


def main():
    pieces = [(double(START + i * PIECE), double(START + (2 * i + 1) * (PIECE // 2)), double(START + (i + 1) * PIECE))
              for i in range(16)]
    print("kLogCentre:", ", ".join(literal(mpmath.log(c)) for _, c, _ in pieces))
    print("kExp2Sixteenths:", ", ".join(literal(mpmath.mpf(2) ** (mpmath.mpf(j) / 16)) for j in range(16)))

    ln2_16 = mpmath.log(2) / 16
    scale = mpmath.mpf(2) ** (36 - mpmath.floor(mpmath.log(ln2_16, 2)))  # 37 significant bits
    hi = mpmath.nint(ln2_16 * scale) / scale
    print("ln2/16 high part:", literal(hi), " low part:", literal(ln2_16 - hi))
    print("ln2 as a double is off by", mpmath.nstr(abs(mpmath.mpf(float(mpmath.log(2))) - mpmath.log(2)) / mpmath.log(2) / U, 4), "u")

    s_max = max(max(abs(lo - c) / (lo + c), abs(up - c) / (up + c)) for lo, c, up in pieces)
    log_c = max(abs(mpmath.log(c)) for _, c, _ in pieces)
    around_one = [i for i, (lo, _, up) in enumerate(pieces) if lo <= 1 < up]
    off = [(lo, c, up) for i, (lo, c, up) in enumerate(pieces) if i not in around_one]
    log_m = min(min(abs(mpmath.log(lo)), abs(mpmath.log(up))) for lo, _, up in off)
    rho = max(max(abs(mpmath.log(x / c)) / abs(mpmath.log(x)) for x in (lo, up)) for lo, c, up in off)
    print("largest |s|:", mpmath.nstr(s_max, 6), " largest |log c|:", mpmath.nstr(log_c, 6))
    print("off the piece around 1: smallest |log m|", mpmath.nstr(log_m, 6), " largest |log(m/c)|/|log m|",
          mpmath.nstr(rho, 6))
    print("log series past s^9, relative to 2|s|:", mpmath.nstr(s_max ** 10 / 11 / U, 3), "u")
    r = ln2_16 / 2 * (1 + mpmath.mpf("1e-10"))
    print("largest |r|:", mpmath.nstr(r, 6), " exp series past r^7:",
          mpmath.nstr(r ** 8 / 40320 / (1 - r / 9) / mpmath.exp(-r) / U, 3), "u")


if __name__ == "__main__":
    main()
