// One build of ringpath as tools/bench_families.sh makes it: a tree's own MEX
// gateway (ringpath/ringpath.cpp) and stand-in host, linked into a shared
// library with this file, which is the library's only exported interface
// (bench/ringpath_entry.map). Every build, whatever its driver's API, is
// called the same way: through the MEX C interface, as Octave calls it.
//
//   rp_prepare   makes the inputs Y, R, beta, sigma once
//   rp_solve     one call of mexFunction; the seconds it took (-1: it failed)
//   rp_results   A, C and k of the last call
//   rp_release   destroys the inputs and the last results
//
// Compiled against the stand-in's mex.h of the tree it is linked with; it
// uses only the MEX C functions every stand-in has had.
#include <chrono>
#include <cstddef>
#include <cstring>
#include <exception>

#include "mex.h"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

struct Call {
  mxArray* in[4] = {nullptr, nullptr, nullptr, nullptr};
  mxArray* out[3] = {nullptr, nullptr, nullptr};
  std::size_t n = 0, p = 0;
};

mxArray* scalar(double v) {
  mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(a) = v;
  return a;
}

void dropResults(Call* c) {
  for (mxArray*& a : c->out) {
    if (a) mxDestroyArray(a);
    a = nullptr;
  }
}

}  // namespace

// The library's interface; everything else is hidden (-fvisibility=hidden).
#define RP_EXPORT __attribute__((visibility("default")))

extern "C" {

RP_EXPORT void* rp_prepare(const double* Y, std::size_t n, std::size_t p, double R, double beta, double sigma) {
  Call* c = new Call;
  c->n = n;
  c->p = p;
  c->in[0] = mxCreateDoubleMatrix(n, p, mxREAL);
  if (n * p > 0) std::memcpy(mxGetPr(c->in[0]), Y, n * p * sizeof(double));
  c->in[1] = scalar(R);
  c->in[2] = scalar(beta);
  c->in[3] = scalar(sigma);
  return c;
}

// collect != 0: callgrind counts the instructions of this call of
// mexFunction alone (the program runs with --collect-atstart=no).
RP_EXPORT double rp_solve(void* handle, int collect) {
  Call* c = static_cast<Call*>(handle);
  dropResults(c);
  const mxArray* in[4] = {c->in[0], c->in[1], c->in[2], c->in[3]};
  const auto t0 = std::chrono::steady_clock::now();
  try {
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    mexFunction(3, c->out, 4, in);
    if (collect) CALLGRIND_TOGGLE_COLLECT;
  } catch (...) {
    // The stand-in ends a refused call by throwing; the results are gone.
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    for (mxArray*& a : c->out) a = nullptr;
    return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

RP_EXPORT int rp_results(void* handle, const double** A, const double** C, const double** k) {
  Call* c = static_cast<Call*>(handle);
  if (!c->out[0] || !c->out[1] || !c->out[2]) return 0;
  *A = mxGetPr(c->out[0]);
  *C = mxGetPr(c->out[1]);
  *k = mxGetPr(c->out[2]);
  return 1;
}

RP_EXPORT void rp_release(void* handle) {
  Call* c = static_cast<Call*>(handle);
  dropResults(c);
  for (mxArray* a : c->in) mxDestroyArray(a);
  delete c;
}
}
