// Filling and copying long arrays between looks at Ctrl-C.
//
// A call's scratch and results can be gigabytes (a ring of 10^8 periods
// needs several arrays of 800 MB per worker); writing one of them is a
// second or more of work that no kernel loop sees. These helpers write such
// an array in pieces of kPollPiece elements (about a millisecond with the
// first touch of fresh pages) and ask `stop` before each piece, so that every
// set-up and every result is as interruptible as the work itself. They run on
// the calling thread, before any worker starts: growing a std::vector may
// throw std::bad_alloc, which the host turns into its out-of-memory refusal.
#ifndef RINGTOOLS_COMMON_POLLED_HPP
#define RINGTOOLS_COMMON_POLLED_HPP

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/interrupt.hpp"

namespace common {

// Elements written between two questions to `stop`: 1 MB of doubles.
constexpr std::size_t kPollPiece = std::size_t{1} << 17;

// Whether `stop` (if any) was requested; asks it.
inline bool stopped(Stop* stop) { return stop != nullptr && stop->requested(); }

// to[0..n-1] = value, piece by piece; false, unfinished, once `stop` was requested.
template <class T>
bool fillPolled(T* to, std::size_t n, const T& value, Stop* stop) {
  for (std::size_t from = 0; from < n; from += kPollPiece) {
    if (stopped(stop)) return false;
    std::fill(to + from, to + std::min(n, from + kPollPiece), value);
  }
  return true;
}

// to[0..n-1] = from[0..n-1], piece by piece; false, unfinished, once `stop` was requested.
template <class T>
bool copyPolled(const T* from, std::size_t n, T* to, Stop* stop) {
  for (std::size_t at = 0; at < n; at += kPollPiece) {
    if (stopped(stop)) return false;
    std::copy(from + at, from + std::min(n, at + kPollPiece), to + at);
  }
  return true;
}

// v becomes n copies of `value`: the room is taken at once (no element is
// moved twice), the elements written piece by piece. False once `stop` was
// requested: v then holds fewer than n elements and is not to be used.
template <class T>
bool resizePolled(std::vector<T>& v, std::size_t n, const T& value, Stop* stop) {
  v.clear();
  v.reserve(n);
  while (v.size() < n) {
    if (stopped(stop)) return false;
    v.resize(std::min(n, v.size() + kPollPiece), value);
  }
  return true;
}

// v becomes a copy of from[0..n-1], as resizePolled does it.
template <class T>
bool assignPolled(std::vector<T>& v, const T* from, std::size_t n, Stop* stop) {
  v.clear();
  v.reserve(n);
  while (v.size() < n) {
    if (stopped(stop)) return false;
    const std::size_t at = v.size();
    v.insert(v.end(), from + at, from + std::min(n, at + kPollPiece));
  }
  return true;
}

}  // namespace common

#endif
