// RINGTOOLS_UNROLL(n) before a loop asks the compiler to unroll it n times
// (fully, for a loop of at most n trips): the loops over lanes of
// independent work that sit side by side, so that each lane keeps its
// values in registers. GCC and clang read the request; other compilers get
// nothing, which changes the speed only, never the results.
#ifndef RINGTOOLS_COMMON_UNROLL_HPP
#define RINGTOOLS_COMMON_UNROLL_HPP

#define RINGTOOLS_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define RINGTOOLS_UNROLL(n) RINGTOOLS_PRAGMA(unroll n)
#elif defined(__GNUC__)
#define RINGTOOLS_UNROLL(n) RINGTOOLS_PRAGMA(GCC unroll n)
#else
#define RINGTOOLS_UNROLL(n)
#endif

#endif
