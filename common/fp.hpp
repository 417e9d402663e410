// Included first by every kernel header. The results are fixed to the last
// bit (a plan is accepted when assets fall below 1e-6, refused when they dip
// below 0): a fused multiply-add rounds once where the code rounds twice and
// would change them. The build passes -ffp-contract=off (/fp:precise with
// MSVC); these pragmas say the same to compilers that read them, in case a
// build path forgets the flag.
#ifndef RINGTOOLS_COMMON_FP_HPP
#define RINGTOOLS_COMMON_FP_HPP

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

#if defined(__FAST_MATH__)
#error "ringtools must not be built with -ffast-math: it changes the results"
#endif

#endif
