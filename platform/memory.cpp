/*
 * Hands out zeroed blocks from the heap or from anonymous pages, keeps a per-thread count of what
 * a load may allocate, and works out how much memory the process has. LXAllocBlock does not charge
 * the budget; the code making a load allocation does that itself. The fault hook is shared by all
 * threads, while an active budget belongs to one.
 */
#include "platform/memory.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kSystemThreshold = 1048576;  // heap below, anonymous pages from here on
constexpr size_t kAlign = 64;
// Heap requests at or above this go to the system: a failed giant malloc may abort under
// sanitizers instead of returning null.
constexpr size_t kHeapLimit = size_t(1) << 30;

std::mutex gHookMutex;
std::function<bool(size_t)> gHook;
std::atomic<bool> gHookSet{false};

bool hookRefuses(size_t size) {
  // The flag lets allocations skip the mutex while no hook is set. The hook runs with the mutex
  // held, so it must not allocate blocks or set a hook itself.
  if (!gHookSet.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(gHookMutex);
  return gHook && gHook(size);
}

void* heapBlock(size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, kAlign, size) != 0) return nullptr;
  // posix_memalign leaves the contents undefined, whereas fresh anonymous pages are already zero.
  std::memset(p, 0, size);
  return p;
}

void* systemBlock(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Reads one unsigned number from a file; "max" and errors give 0.
uint64_t readLimit(const std::string& path) {
  std::ifstream f(path);
  std::string s;
  if (!(f >> s) || s == "max") return 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  return (end && *end == 0) ? v : 0;
}

}  // namespace

uint64_t LXPhysicalMemoryCapped(uint64_t physical, const char* procSelfCgroupPath, const char* cgroupRoot) {
  // cgroup v2 lines read "0::/path"; the limit may be set on the group or any ancestor.
  std::ifstream f(procSelfCgroupPath);
  std::string line, rel;
  while (std::getline(f, line))
    if (line.rfind("0::", 0) == 0) { rel = line.substr(3); break; }
  if (rel.empty()) return physical;
  uint64_t result = physical;
  std::string dir = rel;
  // Walks up from the group, "/a/b", "/a", then the root, keeping the smallest limit found. A
  // result of 0 means the physical size is unknown, so any limit replaces it.
  for (;;) {
    uint64_t lim = readLimit(std::string(cgroupRoot) + (dir == "/" ? "" : dir) + "/memory.max");
    if (lim && (result == 0 || lim < result)) result = lim;
    if (dir.empty() || dir == "/") break;
    size_t slash = dir.find_last_of('/');
    dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
  }
  return result;
}

uint64_t LXTotalPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  uint64_t physical = (pages > 0 && page > 0) ? uint64_t(pages) * uint64_t(page) : 0;
  return LXPhysicalMemoryCapped(physical, "/proc/self/cgroup", "/sys/fs/cgroup");
}

TLXBlock LXAllocBlock(size_t size, TLXAllocSource source) {
  TLXBlock b;
  if (size == 0 || size > (size_t(1) << 62) || hookRefuses(size)) return b;
  bool heapFirst = source == TLXAllocSource::Heap || (source == TLXAllocSource::Auto && size < kSystemThreshold);
  if (heapFirst && size < kHeapLimit) b.ptr = heapBlock(size);
  // Falls back to pages unless the heap was asked for by name; such a request gets pages only from
  // 1 GiB up.
  if (!b.ptr && (source != TLXAllocSource::Heap || size >= kHeapLimit)) {
    b.ptr = systemBlock(size);
    b.mapped = b.ptr != nullptr;
  }
  if (b.ptr) b.size = size;
  return b;
}

void LXFreeBlock(TLXBlock& b) {
  if (b.ptr) {
    // munmap needs the mapped length, so size and mapped must stay as LXAllocBlock set them.
    if (b.mapped) munmap(b.ptr, b.size);
    else std::free(b.ptr);
  }
  b = TLXBlock{};
}

void LXSetAllocFaultHook(std::function<bool(size_t)> hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = std::move(hook);
  gHookSet.store(bool(gHook), std::memory_order_release);
}

TLXAllocFailScope::TLXAllocFailScope(size_t minSize) {
  LXSetAllocFaultHook([minSize](size_t s) { return s >= minSize; });
}
TLXAllocFailScope::~TLXAllocFailScope() { LXSetAllocFaultHook({}); }

namespace {
thread_local TLXLoadBudget* tActiveBudget = nullptr;
}

TLXLoadBudget::TLXLoadBudget(uint64_t limit) : fLimit(limit), fOuter(tActiveBudget) {
  // Only the outermost budget becomes active, and it must outlive the nested ones that point at
  // it.
  if (!fOuter) tActiveBudget = this;
}

TLXLoadBudget::~TLXLoadBudget() {
  if (tActiveBudget == this) tActiveBudget = nullptr;
}

bool LXChargeLoadBudget(uint64_t bytes) {
  TLXLoadBudget* b = tActiveBudget;
  if (!b) return true;
  // Testing bytes first keeps the subtraction from wrapping. With limit 100 and 70 used, 30 fits
  // and 31 is refused.
  if (bytes > b->fLimit || b->fUsed > b->fLimit - bytes) {
    b->fExceeded = true;
    return false;
  }
  b->fUsed += bytes;
  return true;
}

void LXCreditLoadBudget(uint64_t bytes) {
  if (TLXLoadBudget* b = tActiveBudget) b->fUsed -= std::min(bytes, b->fUsed);
}

uint64_t LXDefaultLoadBudget() {
  const uint64_t gib = uint64_t(1) << 30, phys = LXTotalPhysicalMemory();
  // 2 GiB of memory gives 512 MiB; an unknown size gives 1 GiB.
  return phys ? std::min(gib, phys / 4) : gib;
}
