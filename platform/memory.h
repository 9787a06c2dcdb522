#pragma once
// Memory status and the allocator of pixel blocks.
#include <cstddef>
#include <cstdint>
#include <functional>

// Total physical memory in bytes, capped by the cgroup v2 limit (memory.max) of this
// process when there is one; 0 when it cannot be found out.
uint64_t LXTotalPhysicalMemory();
// The same, reading the given cgroup v2 files (for tests): procSelfCgroup is the text of
// /proc/self/cgroup, cgroupRoot the mount point of the unified hierarchy.
uint64_t LXPhysicalMemoryCapped(uint64_t physical, const char* procSelfCgroupPath, const char* cgroupRoot);

// Where a block comes from: the run-time heap, the system (anonymous pages, returned to the
// kernel when freed), or the heap below 1 MiB and the system above (and also when the heap fails).
enum class TLXAllocSource { Heap, System, Auto };

// A zero-filled block whose first byte is on a 64-byte boundary.
struct TLXBlock {
  void* ptr = nullptr;
  size_t size = 0;
  bool mapped = false;  // anonymous pages rather than heap
  explicit operator bool() const { return ptr != nullptr; }
};

// An empty block when it cannot be had (or when the fault hook refuses it).
// Very large heap requests are served by the system so that a failure is a null result
// rather than an abort.
TLXBlock LXAllocBlock(size_t size, TLXAllocSource source = TLXAllocSource::Auto);
void LXFreeBlock(TLXBlock& block);

// Fault injection for tests: while a hook is set, LXAllocBlock asks it first and fails
// when it returns true. Pass an empty function to remove it.
void LXSetAllocFaultHook(std::function<bool(size_t size)> hook);

// Makes every block of at least `minSize` bytes fail while it lives (tests).
class TLXAllocFailScope {
public:
  explicit TLXAllocFailScope(size_t minSize);
  ~TLXAllocFailScope();
  TLXAllocFailScope(const TLXAllocFailScope&) = delete;
  TLXAllocFailScope& operator=(const TLXAllocFailScope&) = delete;
};

// The bytes one load may allocate. While a TLXLoadBudget lives on a thread, large allocations
// made for a load on that thread are charged to it (LXChargeLoadBudget) and refused once the
// total would pass its limit, so a file whose header claims more than its data can fill fails
// with a clear message instead of exhausting the machine. Nested budgets charge the outermost.
class TLXLoadBudget {
public:
  explicit TLXLoadBudget(uint64_t limit);
  ~TLXLoadBudget();
  TLXLoadBudget(const TLXLoadBudget&) = delete;
  TLXLoadBudget& operator=(const TLXLoadBudget&) = delete;
  // True when a charge was refused while this budget was the active one.
  bool Exceeded() const { return fOuter ? fOuter->fExceeded : fExceeded; }
  uint64_t Used() const { return fUsed; }
  uint64_t Limit() const { return fLimit; }

private:
  friend bool LXChargeLoadBudget(uint64_t bytes);
  friend void LXCreditLoadBudget(uint64_t bytes);
  uint64_t fLimit, fUsed = 0;
  bool fExceeded = false;
  TLXLoadBudget* fOuter;
};

// Charges bytes to this thread's active budget: false (nothing charged) when that would pass
// its limit; true when it fits or no budget is active.
bool LXChargeLoadBudget(uint64_t bytes);
// Gives bytes back (a buffer freed before the load ends).
void LXCreditLoadBudget(uint64_t bytes);
// Charges a buffer that a library allocates for a load (the allocator never sees it) for as long
// as the object lives; Ok() is false, and nothing is charged, when it does not fit.
class TLXLoadCharge {
public:
  explicit TLXLoadCharge(uint64_t bytes) : fBytes(LXChargeLoadBudget(bytes) ? bytes : 0), fOk(fBytes == bytes) {}
  ~TLXLoadCharge() { if (fBytes) LXCreditLoadBudget(fBytes); }
  TLXLoadCharge(const TLXLoadCharge&) = delete;
  TLXLoadCharge& operator=(const TLXLoadCharge&) = delete;
  bool Ok() const { return fOk; }

private:
  uint64_t fBytes;
  bool fOk;
};
// The default limit of one load: 1 GiB or a quarter of physical memory, whichever is smaller.
uint64_t LXDefaultLoadBudget();
