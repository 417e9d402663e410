"""Calls mypy must flag: each line marked 'wrong' is an error, and no other line is."""
import numpy as np

import ringtools
import ringtools.dask as rd

Y = np.ones((4, 3))
grid = np.arange(4.0)
Cnext = np.ones((2, 4))
P = np.eye(2)

ringtools.ringpath(Y, 1.05, 0.9)  # wrong: sigma missing
ringtools.ringpath(Y, 1.05, 0.9, 2, 4)  # wrong: threads is keyword only
ringtools.ringsmooth(Y, 1.05, threads="all")  # wrong: threads is an int
ringtools.ringsmooth(Y, "1.05")  # wrong: R is a number, not a string
ringtools.ringpath(Y, 1.05, np.str_("0.9"), 2)  # wrong: beta is a number, not a NumPy string
ringtools.ringpath(Y, 1.05, 0.9, 2, axis="periods")  # wrong: axis is an integer
ringtools.ringpath(Y, 1.05, 0.9, 2, axis=1.0)  # wrong: axis is an integer
rd.ringsmooth(Y, 1.05, axis=None)  # wrong: axis is an integer
ringtools.focbisect(Y, Y, Y, Cnext, grid, Y, P, Y, 0.95, 0.04, 2)  # wrong: beta, r, sigma are keywords
ringtools.focbisect(Y, Y, Y, Cnext, grid, Y, P, Y, beta=0.95, r=0.04)  # wrong: sigma missing
ringtools.focbisect(Y, Y, Y, Cnext, grid, Y, P, Y, beta="0.95", r=0.04, sigma=2)  # wrong: beta is a number
A, C, k = ringtools.ringpath([1.0, 2.0], 1.05, 0.9, 2)
k.shape  # wrong: one profile's k is an int
A, k2 = ringtools.ringsmooth(Y, 1.05)  # wrong: three results
idx, w = ringtools.gridbracket(2.0, grid)
w.tolist()  # wrong: a scalar query's weight is a float
ringtools.gridbracket(grid, grid, thread=2)  # wrong: the keyword is threads
error: ringtools.Error = ringtools.NoStartWarning("k = T!!!")  # wrong: a warning is not an Error
rd.ringpath(Y, 1.05, 0.9, 2, 1)  # wrong: threads is keyword only
rd.gridbracket(grid)  # wrong: grid missing
