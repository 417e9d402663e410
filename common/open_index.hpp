// A map from 64-bit keys to non-negative ints: an open-addressing table
// that grows with malloc, so that a worker thread never meets an exception.
// When it cannot grow it takes no more keys (insert does nothing), and find
// misses them: a caller uses it only for work it can also do afresh.
#ifndef RINGTOOLS_COMMON_OPEN_INDEX_HPP
#define RINGTOOLS_COMMON_OPEN_INDEX_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace common {

class OpenIndex {
 public:
  OpenIndex() = default;
  OpenIndex(const OpenIndex&) = delete;
  OpenIndex& operator=(const OpenIndex&) = delete;
  OpenIndex(OpenIndex&& o) noexcept : slots_(o.slots_), size_(o.size_), used_(o.used_) {
    o.slots_ = nullptr;
    o.size_ = o.used_ = 0;
  }
  OpenIndex& operator=(OpenIndex&&) = delete;
  ~OpenIndex() { std::free(slots_); }

  void clear() {
    // All bits set: value -1 in every slot (a short ring's profiles clear
    // the table often, and a byte fill is a few wide stores).
    if (size_ != 0) std::memset(static_cast<void*>(slots_), 0xff, size_ * sizeof(Slot));
    used_ = 0;
  }
  // The value kept for `key`, or -1.
  int find(std::uint64_t key) const {
    if (size_ == 0) return -1;
    for (std::size_t i = spread(key) & (size_ - 1);; i = (i + 1) & (size_ - 1)) {
      if (slots_[i].value < 0) return -1;
      if (slots_[i].key == key) return slots_[i].value;
    }
  }
  // Keeps `value` for `key` unless the key has one already.
  void insert(std::uint64_t key, int value) {
    if (2 * (used_ + 1) > size_ && !grow()) return;
    put(key, value);
  }

 private:
  struct Slot {
    std::uint64_t key;
    int value;  // -1: empty
  };
  static std::size_t spread(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  void put(std::uint64_t key, int value) {
    for (std::size_t i = spread(key) & (size_ - 1);; i = (i + 1) & (size_ - 1)) {
      Slot& s = slots_[i];
      if (s.value < 0) {
        s = Slot{key, value};
        ++used_;
        return;
      }
      if (s.key == key) return;
    }
  }
  bool grow() {
    const std::size_t size = size_ == 0 ? 64 : 2 * size_;
    if (size > static_cast<std::size_t>(-1) / (2 * sizeof(Slot))) return false;
    Slot* grown = static_cast<Slot*>(std::malloc(size * sizeof(Slot)));
    if (grown == nullptr) return false;
    Slot* old = slots_;
    const std::size_t oldSize = size_;
    slots_ = grown;
    size_ = size;
    clear();
    for (std::size_t i = 0; i < oldSize; ++i)
      if (old[i].value >= 0) put(old[i].key, old[i].value);
    std::free(old);
    return true;
  }

  Slot* slots_ = nullptr;
  std::size_t size_ = 0;  // a power of two, or 0
  std::size_t used_ = 0;
};

}  // namespace common

#endif
