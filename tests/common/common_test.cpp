// The helpers every plug-in shares: messages of the call contract, Ctrl-C
// polling, the chunks that threads take from one counter, and what grows on them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "common/contract.hpp"
#include "common/discount.hpp"
#include "common/growing.hpp"
#include "common/interrupt.hpp"
#include "common/open_index.hpp"
#include "common/ordered.hpp"
#include "common/workers.hpp"

// The sanitizers' allocators end the process at a request beyond their limit
// instead of failing it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RINGTOOLS_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define RINGTOOLS_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef RINGTOOLS_SANITIZED_ALLOCATOR
#define RINGTOOLS_SANITIZED_ALLOCATOR 0
#endif

namespace {

TEST(ContractMessages, NumbersArticlesAndPlurals) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double v;
    const char* text;
  } numbers[] = {{0.95, "0.95"},        {1.0 / 3, "0.3333333333333333"},
                 {1e300, "1e+300"},     {-2, "-2"},
                 {inf, "Inf"},          {-inf, "-Inf"},
                 {std::nan(""), "NaN"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : numbers) EXPECT_EQ(contract::shown(c.v), c.text);

  contract::ArrayView a;
  const struct {
    const char* cls;
    bool complex, sparse;
    const char* text;
  } classes[] = {{"double", false, false, "a double"},
                 {"int32", false, false, "an int32"},
                 {"uint8", false, false, "a uint8"},
                 {"double", true, false, "a complex double"},
                 {"logical", false, true, "a sparse logical"}};
  for (const auto& c : classes) {
    a.className = c.cls;
    a.complex = c.complex;
    a.sparse = c.sparse;
    EXPECT_EQ(contract::describe(a), c.text);
  }
  EXPECT_EQ(contract::elements(1), "1 element");
  EXPECT_EQ(contract::elements(0), "0 elements");
  EXPECT_EQ(contract::elements(3), "3 elements");
}

int g_polls = 0;
bool pollAndSayYesOnTheThird() { return ++g_polls >= 3; }
bool g_pending = false;
bool probe() {
  ++g_polls;
  return g_pending;
}

// The host is asked only on the thread that made the Stop; other threads see
// the flag once the calling thread has seen the interrupt.
TEST(Stop, AsksTheHostOnTheCallingThreadOnly) {
  g_polls = 0;
  common::Stop stop(pollAndSayYesOnTheThird);
  bool seenElsewhere = true;
  std::thread([&] { seenElsewhere = stop.requested(); }).join();
  EXPECT_FALSE(seenElsewhere);
  EXPECT_EQ(g_polls, 0);
  EXPECT_FALSE(stop.requested());
  EXPECT_FALSE(stop.requested());
  EXPECT_TRUE(stop.requested());
  EXPECT_TRUE(stop.requested());
  EXPECT_EQ(g_polls, 3);  // once seen, the host is not asked again
  std::thread([&] { seenElsewhere = stop.requested(); }).join();
  EXPECT_TRUE(seenElsewhere);
}

// Every item is handed out exactly once, whatever the chunk size and thread count.
TEST(Workers, ChunksCoverEveryItemOnce) {
  for (std::size_t count : {0, 1, 7, 1000}) {
    for (std::size_t grain : {1, 3, 64}) {
      for (unsigned wanted : {1u, 4u, 0u}) {
        const unsigned workers = common::workerCount(count, grain, wanted);
        EXPECT_GE(workers, 1u);
        std::vector<std::atomic<int>> seen(count);
        std::atomic<bool> badWorker{false};
        common::Stop never;
        auto chunk = [&](unsigned w, std::size_t b, std::size_t e) noexcept {
          if (w >= workers || e - b > grain) badWorker = true;
          for (std::size_t i = b; i < e; ++i) ++seen[i];
          return true;
        };
        const auto status = common::forEachChunk(count, grain, workers, never, chunk);
        EXPECT_EQ(status, common::Status::Done);
        EXPECT_FALSE(badWorker);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << "item " << i;
      }
    }
  }
}

TEST(Workers, StopEndsTheRun) {
  common::Stop stop;
  std::atomic<std::size_t> done{0};
  auto chunk = [&](unsigned, std::size_t b, std::size_t) noexcept {
    if (b == 10) stop.request();
    ++done;
    return !stop.requested();
  };
  auto status = common::forEachChunk(1000, 1, common::workerCount(1000, 1, 0), stop, chunk);
  EXPECT_EQ(status, common::Status::Interrupted);
  EXPECT_LT(done.load(), 1000u);
}

// A worker's growing array: grows, keeps what it held, and says no instead of
// throwing when the room asked for cannot exist.
TEST(GrowingArray, GrowsKeepsItsElementsAndRefusesWithoutThrowing) {
  common::GrowingArray<double> a;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(a.push(i));
  ASSERT_EQ(a.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[static_cast<std::size_t>(i)], i);
  const std::size_t room = a.capacity();
  EXPECT_FALSE(a.reserve(static_cast<std::size_t>(-1) / 4));  // more bytes than size_t counts
#if !RINGTOOLS_SANITIZED_ALLOCATOR
  EXPECT_FALSE(a.reserve(static_cast<std::size_t>(1) << 50));  // 8 PB: more than any address space holds
#endif
  EXPECT_EQ(a.capacity(), room);
  EXPECT_EQ(a[999], 999);
  common::GrowingArray<double> b(std::move(a));
  EXPECT_EQ(b.size(), 1000u);
  EXPECT_EQ(a.size(), 0u);
  a = std::move(b);
  EXPECT_EQ(a[1], 1);
  a.clear();
  EXPECT_EQ(a.size(), 0u);
  EXPECT_TRUE(a.push(5));
  EXPECT_EQ(a.data()[0], 5);
}

// The discount vector of a long ring asks for Ctrl-C while it is built, and
// gives the same weights whether asked or not.
TEST(DiscountVector, LongVectorsAreBuiltBetweenPolls) {
  const int n = 5 * common::kPollEvery + 3;
  std::vector<double> plain(n), polled(n);
  common::discountVector(n, 1.0001, plain.data());
  g_polls = 0;
  g_pending = false;
  common::Stop stop(probe);
  ASSERT_TRUE(common::discountVector(n, 1.0001, polled.data(), &stop));
  EXPECT_EQ(g_polls, 5 + 1);
  EXPECT_EQ(std::memcmp(plain.data(), polled.data(), n * sizeof(double)), 0);
  g_pending = true;
  common::Stop pressed(probe);
  EXPECT_FALSE(common::discountVector(n, 1.0001, polled.data(), &pressed));
}

// The halving searches give what a scan gives, on grids with repeated points.
TEST(OrderedSearch, HalvingEqualsTheScan) {
  const std::vector<double> v = {-1, 0, 0, 0.5, 2, 2, 2, 7};
  const int n = static_cast<int>(v.size());
  ASSERT_TRUE(common::isOrdered(v.data(), n));
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {-inf, -2.0, -1.0, -0.5, 0.0, 0.25, 0.5, 1.0, 2.0, 3.0, 7.0, 8.0, inf, std::nan("")}) {
    int notAbove = 0, below = 0;
    for (double g : v) {
      notAbove += !(g > x);
      below += g < x;
    }
    EXPECT_EQ(common::countNotAbove(x, v.data(), n), notAbove) << x;
    EXPECT_EQ(common::countBelow(x, v.data(), n), below) << x;
  }
  const std::vector<double> unordered = {0, 2, 1}, withNan = {0, std::nan(""), 1};
  EXPECT_FALSE(common::isOrdered(unordered.data(), 3));
  EXPECT_FALSE(common::isOrdered(withNan.data(), 3));
}

}  // namespace

// The open-addressing index keeps the first value given for a key, finds
// every key through its growth (keys that share their low bits included),
// and forgets them all when cleared.
TEST(OpenIndex, KeepsTheFirstValueOfEachKeyThroughGrowthAndClear) {
  common::OpenIndex index;
  EXPECT_EQ(index.find(42), -1);  // empty, before any room is made
  const int keys = 5000;
  for (int i = 0; i < keys; ++i) index.insert(static_cast<std::uint64_t>(i) << 32, i);
  for (int i = 0; i < keys; ++i) index.insert(static_cast<std::uint64_t>(i) << 32, -7);  // taken: ignored
  for (int i = 0; i < keys; ++i) ASSERT_EQ(index.find(static_cast<std::uint64_t>(i) << 32), i) << i;
  EXPECT_EQ(index.find(1), -1);
  common::OpenIndex moved(std::move(index));
  EXPECT_EQ(moved.find(std::uint64_t{17} << 32), 17);
  moved.clear();
  for (int i = 0; i < keys; ++i) ASSERT_EQ(moved.find(static_cast<std::uint64_t>(i) << 32), -1) << i;
  moved.insert(3, 9);
  EXPECT_EQ(moved.find(3), 9);
}
