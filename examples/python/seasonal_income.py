"""A farm household's year: ringpath and ringsmooth side by side, drawn with matplotlib.

Income arrives mostly at two harvests. ringpath gives the plan of an
impatient household that may not borrow: consumption falls between
harvests, and its assets run down to zero just before the main harvest
(the early crop's income is saved towards it, not spent at once).
ringsmooth gives the path of constant consumption that the present value of
the repeated year supports, with assets zero where that value peaks.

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
    return income


def the_year(income):
    """Both households' consumption and assets in calendar order (index 0 is week 1)."""
    # Borrowing-limited plan. Row i of A and C belongs to week (k + i) % 52, counted from 0.
    A, C, k = ringtools.ringpath(income, R, BETA, SIGMA)
    week = (k + np.arange(WEEKS)) % WEEKS
    limited_assets, limited_consumption = np.empty(WEEKS), np.empty(WEEKS)
    limited_assets[week], limited_consumption[week] = A[:WEEKS], C

    # Constant consumption, assets zero at week ks.
    smooth_assets, ks, v = ringtools.ringsmooth(income, R)
    smooth_consumption = R * smooth_assets + income - np.roll(smooth_assets, -1)  # the budget, week by week
    smooth_consumption[(ks - 1) % WEEKS] = np.nan  # the step that closes the ring is not computed
    return dict(k=k, ks=ks, v=v, limited_assets=limited_assets, limited_consumption=limited_consumption,
                smooth_assets=smooth_assets, smooth_consumption=smooth_consumption)


def draw(income, year, output):
    t = np.arange(1, WEEKS + 1)
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(9, 6.2), dpi=100)
    top.plot(t, income, "-", color=(0.45, 0.45, 0.45), linewidth=1.5, label="income")
    top.plot(t, year["limited_consumption"], "b-", linewidth=3, label="consumption, no borrowing (ringpath)")
    top.plot(t, year["smooth_consumption"], "r--", linewidth=2, label="constant consumption (ringsmooth)")
    top.set(xlim=(1, WEEKS), ylabel="per week", title="A seasonal income profile")
    bottom.plot(t, year["limited_assets"], "b-", linewidth=3, label="assets, no borrowing (ringpath)")
    bottom.plot(t, year["smooth_assets"], "r--", linewidth=2, label="assets, constant consumption (ringsmooth)")
    bottom.set(xlim=(1, WEEKS), xlabel="week of the year", ylabel="assets at the start of the week")
    for axes in (top, bottom):
        axes.legend(loc="upper left")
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
    print(f"smooth path: zero assets in week {year['ks'] + 1}, present value {year['v']:.2f}")
    draw(income, year, args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
