// A growing array for a worker thread, which must never throw.
//
// Raising a C++ exception needs the thread's part of the C++ runtime's
// thread-local storage; for a library loaded at run time (a MEX file, a
// Python extension) the C library allocates that part on the thread's first
// use, and when memory is short that allocation fails and the C library ends
// the whole process. std::vector reports a failed allocation by throwing,
// and so does operator new(std::nothrow) inside libstdc++ (it catches its own
// bad_alloc). This array grows with std::realloc, which just returns null:
// a failed growth is a false result, and the array stays as it was.
#ifndef RINGTOOLS_COMMON_GROWING_HPP
#define RINGTOOLS_COMMON_GROWING_HPP

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace common {

template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable<T>::value, "realloc moves the elements as bytes");

 public:
  GrowingArray() = default;
  ~GrowingArray() { std::free(data_); }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  GrowingArray(GrowingArray&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  GrowingArray& operator=(GrowingArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  void clear() { size_ = 0; }

  // Room for `count` elements in all; false (nothing changed) when it cannot be had.
  bool reserve(std::size_t count) {
    if (count <= capacity_) return true;
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    void* grown = std::realloc(data_, count * sizeof(T));
    if (grown == nullptr) return false;
    data_ = static_cast<T*>(grown);
    capacity_ = count;
    return true;
  }
  // Appends v, doubling the room when it is full; false (nothing appended) when no room could be had.
  bool push(const T& v) {
    if (size_ == capacity_ && !reserve(capacity_ < 8 ? 8 : 2 * capacity_)) return false;
    data_[size_++] = v;
    return true;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace common

#endif
