"""A farm household's year: ringpath and ringsmooth side by side, drawn with matplotlib.

Income arrives mostly at two harvests. ringpath gives the plan of an
impatient household that may not borrow: consumption falls between
harvests, and its assets run down to zero just before the main harvest
(the early crop's income is saved towards it, not spent at once).
ringsmooth gives the path of constant consumption that the present value of
the repeated year supports, with assets zero where that value peaks.
Income is measured in units of its mean (mean weekly income = 1), as the
functions' absolute tolerances ask.

    python3 examples/python/seasonal_income.py                  # writes seasonal_income.png here
    python3 examples/python/seasonal_income.py --output year.png

The figure and the two printed lines are those of examples/seasonal_income.m
(weeks are printed as calendar weeks, 1 to 52). It draws without a display
(matplotlib's Agg backend).
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ringtools  # noqa: E402

WEEKS = 52
R = 1.001       # weekly gross interest
BETA = 0.985    # weekly discount factor: impatient
SIGMA = 2.0     # curvature of utility


def income_profile():
    t = np.arange(1, WEEKS + 1)
    income = 0.6 + 0.2 * np.cos(2 * np.pi * t / WEEKS)  # off-farm work, all year
    income[7:12] += 1.2                                 # an early crop, weeks 8 to 12
    income[29:38] += 3                                  # the main harvest, weeks 30 to 38
    return income / income.mean()                       # mean weekly income = 1


def the_year(income):
    """Both households' consumption and assets in calendar order (index 0 is week 1)."""
    # Borrowing-limited plan. Row i of A and C belongs to week (k + i) % 52, counted from 0.
    A, C, k = ringtools.ringpath(income, R, BETA, SIGMA)
    week = (k + np.arange(WEEKS)) % WEEKS
    limited_assets, limited_consumption = np.empty(WEEKS), np.empty(WEEKS)
    limited_assets[week], limited_consumption[week] = A[:WEEKS], C

    # Constant consumption, assets zero at week ks: the interest on the value of the repeated year at ks.
    smooth_assets, ks, v = ringtools.ringsmooth(income, R)
    smooth_consumption = np.full(WEEKS, (1 - 1 / R) * v)
    return dict(k=k, ks=ks, v=v, limited_assets=limited_assets, limited_consumption=limited_consumption,
                smooth_assets=smooth_assets, smooth_consumption=smooth_consumption)


def draw(income, year, output):
    edges = np.arange(1, WEEKS + 2)  # per-week flows are steps over their week [i, i + 1)

    def step(x):
        return np.append(x, x[-1])
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(9, 6.8), dpi=100)
    k, ks = year["k"] + 1, year["ks"] + 1  # calendar weeks
    for axes, fraction in ((top, 3.9 / 5), (bottom, 21 / 26)):  # the bands stop below the legends
        for first, last in ((8, 12), (30, 38)):  # the harvests, shaded
            axes.axvspan(first, last + 1, ymax=fraction, color=(0.93, 0.90, 0.80), linewidth=0)
        axes.axvline(k, color="b", linestyle="--", linewidth=1.5)
        if ks != k:
            axes.axvline(ks, color="r", linestyle="--", linewidth=1.5)
    top.step(edges, step(income), where="post", color=(0.4, 0.4, 0.4), linewidth=1.5, label="income")
    top.step(edges, step(year["limited_consumption"]), where="post", color="b", linewidth=3,
             label="consumption, no borrowing (ringpath)")
    top.step(edges, step(year["smooth_consumption"]), where="post", color="r", linestyle="--", linewidth=2,
             label="constant consumption (ringsmooth)")
    top.text(10.5, 2.0, "early crop", ha="center", fontsize=9)
    top.text(34.5, 3.3, "main harvest", ha="center", fontsize=9)
    top.text(k + 0.4, 0.25, f"week {k} (k = {k - 1}): ringpath's plan starts with no assets", fontsize=9, color="b")
    top.set(xlim=(1, WEEKS + 1), ylim=(0, 5), ylabel="per week (mean weekly income = 1)",
            title="A seasonal income profile: two harvests a year")
    # Week 53 is week 1 of the next year: the paths close the ring.
    bottom.plot(edges, np.append(year["limited_assets"], year["limited_assets"][0]), "b-", linewidth=3,
                label="no borrowing (ringpath)")
    bottom.plot(edges, np.append(year["smooth_assets"], year["smooth_assets"][0]), "r--", linewidth=2,
                label=f"constant consumption (ringsmooth), 0 in week {ks}")
    bottom.set(xlim=(1, WEEKS + 1), ylim=(0, 26), xlabel="week of the year",
               ylabel="assets, start of week (mean income = 1)")
    for axes in (top, bottom):
        axes.legend(loc="upper left", fontsize=9)
        axes.grid(True)
    figure.tight_layout()
    figure.savefig(output)
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", default="seasonal_income.png", help="the PNG to write")
    args = parser.parse_args(argv)
    income = income_profile()
    year = the_year(income)
    C = year["limited_consumption"]
    print(f"borrowing-limited plan starts in week {year['k'] + 1}; consumption {C.min():.3f} to {C.max():.3f}")
    print(f"smooth path: zero assets in week {year['ks'] + 1}, present value {year['v']:.2f}, "
          f"consumption {year['smooth_consumption'][0]:.3f}")
    draw(income, year, args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
