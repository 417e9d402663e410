#!/usr/bin/env python3
"""Draws docs/images/layers.svg, the layers of the code from the sessions down
to common/, with the test doubles beside the layer each one stands in for.
Plain SVG from the standard library, so it runs anywhere:

    python3 tools/draw_layers.py [out.svg]
"""
import sys
from pathlib import Path
from xml.sax.saxutils import escape

PLUGINS = ["ringpath", "ringsmooth", "focbisect", "gridbracket"]
KERNELS = {
    "ringpath": ["pass.hpp", "and ring.hpp: ring value, peak,", "segment plans, passes"],
    "ringsmooth": ["smooth.hpp", "perpetual value, peak, path"],
    "focbisect": ["bisect.hpp", "Euler-equation bisection"],
    "gridbracket": ["bracket.hpp", "interval search, weight"],
}

LABEL_X, MAIN_X, MAIN_W = 24, 196, 780
MEX_W = 566                     # the MEX side of the host-specific layers
PY_X = MAIN_X + MEX_W + 14
PY_W = MAIN_X + MAIN_W - PY_X
TEST_X, TEST_W = MAIN_X + MAIN_W + 26, 236
BAND_H, GAP, TOP = 62, 14, 78

COLOURS = {
    "session": "#e8eef7", "entry": "#f6e3c8", "host": "#f3d5d5", "contract": "#dcebd5",
    "driver": "#d5e6ea", "kernel": "#e4dcf0", "common": "#e6e6e6", "test": "#ffffff",
}

parts = []


def box(x, y, w, h, lines, kind, dashed=False):
    stroke = ' stroke-dasharray="5 4"' if dashed else ""
    parts.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="6" fill="{COLOURS[kind]}" '
                 f'stroke="#555"{stroke}/>')
    first = y + h / 2 - 7 * (len(lines) - 1) - (1 if len(lines) > 1 else -4)
    for i, line in enumerate(lines):
        weight = "bold" if i == 0 else "normal"
        size = 11 if i else (13 if 8 * len(line) < w - 8 else 12)
        parts.append(f'<text x="{x + w / 2}" y="{first + 15 * i}" font-size="{size}" font-weight="{weight}" '
                     f'text-anchor="middle">{escape(line)}</text>')


def label(y, lines):
    for i, line in enumerate(lines):
        parts.append(f'<text x="{LABEL_X}" y="{y + 26 + 15 * i}" font-size="{13 if i == 0 else 11}" '
                     f'font-weight="{"bold" if i == 0 else "normal"}">{escape(line)}</text>')


def columns(x, w, n, gap=10):
    cw = (w - gap * (n - 1)) / n
    return [(x + i * (cw + gap), cw) for i in range(n)]


def band(i):
    return TOP + i * (BAND_H + GAP)


def draw():
    y = band(0)
    label(y, ["sessions", "what the user loads"])
    box(MAIN_X, y, MEX_W, BAND_H, ["MATLAB or Octave", "toolbox/: help files, Contents.m, build_toolbox.m",
                                   "package/: the Octave package"], "session")
    box(PY_X, y, PY_W, BAND_H, ["Python", "python/ringtools: the package"], "session")

    y = band(1)
    label(y, ["entry points", "one per plug-in and host"])
    for (x, w), p in zip(columns(MAIN_X, MEX_W, 4), PLUGINS):
        box(x, y, w, BAND_H, [f"{p}.cpp", "MEX gateway"], "entry")
    box(PY_X, y, PY_W, BAND_H, ["python/src/module.cpp", "every plug-in's binding"], "entry")

    y = band(2)
    label(y, ["hosts", "arrays in, results,", "refusals, warnings out"])
    box(MAIN_X, y, MEX_W, BAND_H, ["host/mex.hpp: the MEX host", "MATLAB's words (host::MexWords), counts, results,",
                                   "warnings, errors, Ctrl-C"], "host")
    box(PY_X, y, PY_W, BAND_H, ["python/src/host.hpp", "the Python host"], "host")
    box(TEST_X, y, TEST_W, BAND_H, ["tests/standin/", "a stand-in MEX host that the", "C++ tests link against"],
        "test", dashed=True)

    y = band(3)
    label(y, ["call contracts", "no host in sight"])
    for (x, w), p in zip(columns(MAIN_X, MAIN_W, 4), PLUGINS):
        box(x, y, w, BAND_H, [f"{p}/contract.hpp", "Request, and check(request,", "vocabulary, call)"], "contract")
    box(TEST_X, y, TEST_W, BAND_H, ["tests/<plugin>/refusals.tsv", "every refusal's identifier and", "message"],
        "test", dashed=True)

    y = band(4)
    label(y, ["drivers", "items, threads, Ctrl-C"])
    for (x, w), p in zip(columns(MAIN_X, MAIN_W, 4), PLUGINS):
        box(x, y, w, BAND_H, [f"{p}/driver.hpp", "a whole call, host-neutral"], "driver")

    y = band(5)
    label(y, ["kernels", "the model's arithmetic"])
    for (x, w), p in zip(columns(MAIN_X, MAIN_W, 4), PLUGINS):
        box(x, y, w, BAND_H, [f"{p}/{KERNELS[p][0]}"] + KERNELS[p][1:], "kernel")
    box(TEST_X, y, TEST_W, BAND_H, ["tests/<plugin>/reference.hpp", "straightforward twins: the oracles",
                                    "(tests/refmex: as MEX files)"], "test", dashed=True)

    y = band(6)
    label(y, ["common/", "shared by all"])
    box(MAIN_X, y, MAIN_W, BAND_H, ["common/", "contract.hpp (Reason, Kind, ArrayView, Refusal, Vocabulary), profiles.hpp,"
                                    " index.hpp,", "discount.hpp, ordered.hpp, workers.hpp, interrupt.hpp, fp.hpp"],
        "common")

    width = TEST_X + TEST_W + 24
    height = band(7) + 28
    parts.insert(0, f'<text x="{LABEL_X}" y="34" font-size="18" font-weight="bold">The layers of ringtools</text>'
                    f'<text x="{LABEL_X}" y="56" font-size="12">A file uses only files of the layers below it. '
                    'Only the entry points and the hosts know a host; dashed: what the tests put beside a layer.'
                    '</text>')
    parts.append(f'<text x="{MAIN_X}" y="{band(7) + 6}" font-size="11">python3 tools/draw_layers.py redraws '
                 'this picture.</text>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans, Arial, sans-serif">\n'
            f'<rect width="{width}" height="{height}" fill="#ffffff"/>\n' + "\n".join(parts) + "\n</svg>\n")


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "docs/images/layers.svg"
    out.write_text(draw())
    print(out)
