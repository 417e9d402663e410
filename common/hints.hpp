// Requests to the compiler that change the speed only, never the results;
// GCC and clang read them, other compilers get what they can.
//
// RINGTOOLS_UNROLL(n) before a loop unrolls it n times (fully, for a loop of
// at most n trips): the loops over lanes of independent work that sit side
// by side, so that each lane keeps its values in registers.
//
// RINGTOOLS_ALWAYS_INLINE before an inline function makes the compiler put
// its body into every caller, where the size rules would keep it apart:
// for a dispatch whose work must share its caller's registers.
#ifndef RINGTOOLS_COMMON_HINTS_HPP
#define RINGTOOLS_COMMON_HINTS_HPP

#define RINGTOOLS_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define RINGTOOLS_UNROLL(n) RINGTOOLS_PRAGMA(unroll n)
#elif defined(__GNUC__)
#define RINGTOOLS_UNROLL(n) RINGTOOLS_PRAGMA(GCC unroll n)
#else
#define RINGTOOLS_UNROLL(n)
#endif

#if defined(__GNUC__) || defined(__clang__)
#define RINGTOOLS_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define RINGTOOLS_ALWAYS_INLINE __forceinline
#else
#define RINGTOOLS_ALWAYS_INLINE inline
#endif

#endif
