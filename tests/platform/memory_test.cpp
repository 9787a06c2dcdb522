#include "platform/memory.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Memory, BlocksAreAlignedAndZero) {
  for (size_t size : {size_t(1), size_t(100), size_t(1048575), size_t(1048576), size_t(5000000)}) {
    for (auto src : {TLXAllocSource::Heap, TLXAllocSource::System, TLXAllocSource::Auto}) {
      TLXBlock b = LXAllocBlock(size, src);
      ASSERT_TRUE(b) << size;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b.ptr) % 64, 0u);
      const auto* p = static_cast<const uint8_t*>(b.ptr);
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[size - 1], 0);
      EXPECT_EQ(b.mapped, src == TLXAllocSource::System || (src == TLXAllocSource::Auto && size >= 1048576));
      LXFreeBlock(b);
      EXPECT_FALSE(b);
    }
  }
}

TEST(Memory, ImpossibleAndInjectedFailuresGiveEmptyBlocks) {
  EXPECT_FALSE(LXAllocBlock(0));
  EXPECT_FALSE(LXAllocBlock(size_t(1) << 62));
  {
    TLXAllocFailScope fail(1000);
    EXPECT_FALSE(LXAllocBlock(1000));
    TLXBlock small = LXAllocBlock(999);
    EXPECT_TRUE(small);
    LXFreeBlock(small);
  }
  TLXBlock b = LXAllocBlock(1000);
  EXPECT_TRUE(b);
  LXFreeBlock(b);
}

TEST(Memory, PhysicalMemoryIsCappedByCgroupLimit) {
  EXPECT_GT(LXTotalPhysicalMemory(), 0u);
  const fs::path root = fs::temp_directory_path() / ("lumivex-cgroup-" + std::to_string(getpid()));
  fs::create_directories(root / "a" / "b");
  std::ofstream(root / "self") << "0::/a/b\n";
  std::ofstream(root / "a" / "b" / "memory.max") << "max\n";
  std::ofstream(root / "a" / "memory.max") << "1073741824\n";
  const std::string self = (root / "self").string(), r = root.string();
  EXPECT_EQ(LXPhysicalMemoryCapped(uint64_t(8) << 30, self.c_str(), r.c_str()), uint64_t(1) << 30);
  EXPECT_EQ(LXPhysicalMemoryCapped(uint64_t(512) << 20, self.c_str(), r.c_str()), uint64_t(512) << 20);
  std::ofstream(root / "a" / "memory.max") << "max\n";
  EXPECT_EQ(LXPhysicalMemoryCapped(uint64_t(8) << 30, self.c_str(), r.c_str()), uint64_t(8) << 30);
  EXPECT_EQ(LXPhysicalMemoryCapped(123, (root / "missing").string().c_str(), r.c_str()), 123u);
  fs::remove_all(root);
}

TEST(Memory, LoadBudgetRefusesWhatPassesItsLimitAndChargesTheOutermost) {
  EXPECT_TRUE(LXChargeLoadBudget(uint64_t(1) << 62));  // no load: nothing is limited
  {
    TLXLoadBudget outer(1000);
    EXPECT_TRUE(LXChargeLoadBudget(600));
    {
      TLXLoadBudget inner(1u << 30);  // a read inside a read: still the outer limit
      EXPECT_FALSE(LXChargeLoadBudget(500));
      EXPECT_TRUE(inner.Exceeded());
    }
    EXPECT_TRUE(outer.Exceeded());
    EXPECT_EQ(outer.Used(), 600u);
    LXCreditLoadBudget(600);
    EXPECT_TRUE(LXChargeLoadBudget(1000));
    EXPECT_FALSE(LXChargeLoadBudget(UINT64_MAX));  // no wrap-around
  }
  EXPECT_TRUE(LXChargeLoadBudget(uint64_t(1) << 62));
  const uint64_t d = LXDefaultLoadBudget();
  EXPECT_GT(d, 0u);
  EXPECT_LE(d, uint64_t(1) << 30);
}
