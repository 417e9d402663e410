// Ctrl-C for long calls. A driver asks stop.requested() at bounded intervals
// (about every millisecond of work, or more often); on the thread that made the
// Stop this asks the host (Octave's signal flag, MATLAB's utIsInterruptPending,
// the stand-in's switch), on any other thread it reads the flag that the
// calling thread set. So workers never call into the host, and once the
// host says "interrupt" every loop on every thread winds down.
#ifndef RINGTOOLS_COMMON_INTERRUPT_HPP
#define RINGTOOLS_COMMON_INTERRUPT_HPP

#include <atomic>
#include <thread>

namespace common {

// Elements a loop over an input or a table may go through between two
// questions to `stop`: some 0.1 ms of simple work, a few ms of pow calls.
constexpr int kPollEvery = 1 << 14;

// How a driver's run ended. (Running short of memory is not one of them: a
// driver's scratch is allocated before its work starts, on the calling
// thread, and a failure there ends the call as std::bad_alloc.)
enum class Status { Done, Interrupted };

class Stop {
 public:
  // Whether the host has an interrupt pending; called only on the calling thread.
  using Probe = bool (*)();

  explicit Stop(Probe probe = nullptr) : probe_(probe), owner_(std::this_thread::get_id()) {}
  Stop(const Stop&) = delete;
  Stop& operator=(const Stop&) = delete;

  // True once the call is to end.
  bool requested() {
    if (flag_.load(std::memory_order_relaxed)) return true;
    if (probe_ != nullptr && std::this_thread::get_id() == owner_ && probe_()) request();
    return flag_.load(std::memory_order_relaxed);
  }
  // Ends the call from inside (a worker that failed, or the host's own signal).
  void request() { flag_.store(true, std::memory_order_relaxed); }
  bool wasRequested() const { return flag_.load(std::memory_order_relaxed); }

 private:
  Probe probe_;
  std::thread::id owner_;
  std::atomic<bool> flag_{false};
};

}  // namespace common

#endif
