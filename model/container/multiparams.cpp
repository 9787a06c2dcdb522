/*
 * Keeps one owned TIOParams slot per list entry, where a null slot means that its parameters have
 * not been needed yet. Params fills such a slot on access, while UpdateEx applies structural
 * changes to the slots and records the last one for TakeLastOperation. Indexes refer to the slots
 * as they stand at the moment of the call, so changes must be passed on in the order in which they
 * happen.
 */
#include "model/container/multiparams.h"
#include <algorithm>

TIOParams* TIOMultiParams::Params(int idx) {
  if (idx < 0 || idx >= Count()) return nullptr;
  auto& slot = fParamsList[idx];
  if (!slot) {
    slot = std::make_unique<TIOParams>();
    // Looks back one slot and does not create it: with only slot 0 filled, asking for slot 2 first
    // gives default settings, while asking for 1 and then 2 passes the settings along.
    if (idx > 0 && fParamsList[idx - 1]) slot->AssignCompressionInfo(*fParamsList[idx - 1], true);
  }
  return slot.get();
}

void TIOMultiParams::SetParams(int idx, std::unique_ptr<TIOParams> p) {
  if (idx >= 0 && idx < Count()) fParamsList[idx] = std::move(p);
}

// count is the total wanted, not an addition: three slots and a count of 5 give five slots. It
// never shrinks the list.
void TIOMultiParams::Allocate(int count) {
  if (count <= 0) return;
  fParamsList.reserve(fParamsList.size() + (size_t)count);
  if ((int)fParamsList.size() < count) fParamsList.resize((size_t)count);
}

void TIOMultiParams::Clear() { fParamsList.clear(); }

void TIOMultiParams::Assign(TIOMultiParams& source) {
  if (&source == this) return;
  fParamsList.clear();
  fParamsList.resize(source.fParamsList.size());
  for (int i = 0; i < source.Count(); ++i) {
    fParamsList[i] = std::make_unique<TIOParams>();
    // Params creates missing slots in the source as well, which is why source is not const.
    fParamsList[i]->Assign(*source.Params(i));
  }
}

void TIOMultiParams::DuplicateCompressionInfo(bool includePDFInfo) {
  if (Count() < 2) return;
  TIOParams* first = Params(0);
  for (int i = 1; i < Count(); ++i) Params(i)->AssignCompressionInfo(*first, includePDFInfo);
}

void TIOMultiParams::UpdateEx(TLXUpdateParamsOp op, int idx, int paramEx, const std::vector<int>& group) {
  const int n = Count();
  switch (op) {
    case lxpuInsert:
      if (idx >= n || idx < 0) fParamsList.emplace_back();
      else fParamsList.insert(fParamsList.begin() + idx, nullptr);
      break;
    case lxpuDelete:
      if (idx >= 0 && idx < n) fParamsList.erase(fParamsList.begin() + idx);
      break;
    case lxpuMove: {
      // dest is the index after removal: moving 0 to 2 in A B C D gives B C A D.
      int dest = paramEx;
      if (idx < 0 || idx >= n || dest < 0 || dest == idx) break;
      auto p = std::move(fParamsList[idx]);
      fParamsList.erase(fParamsList.begin() + idx);
      if (dest >= (int)fParamsList.size()) fParamsList.push_back(std::move(p));
      else fParamsList.insert(fParamsList.begin() + dest, std::move(p));
      break;
    }
    case lxpuSwap:
      if (idx >= 0 && idx < n && paramEx >= 0 && paramEx < n) std::swap(fParamsList[idx], fParamsList[paramEx]);
      break;
    case lxpuMoveGroup: {
      // Every slot is made real so the moved objects keep their identity.
      for (int i = 0; i < n; ++i) Params(i);
      std::vector<std::unique_ptr<TIOParams>> moved;
      std::vector<bool> taken((size_t)n, false);
      int dest = idx;
      int before = 0;
      for (int src : group) {
        if (src < 0 || src >= n || taken[src]) continue;
        taken[src] = true;
        moved.push_back(std::move(fParamsList[src]));
        if (src < dest) ++before;
      }
      std::vector<std::unique_ptr<TIOParams>> rest;
      for (int i = 0; i < n; ++i)
        if (!taken[i]) rest.push_back(std::move(fParamsList[i]));
      // dest counts slots before the group is taken out, so members ahead of it are subtracted.
      // Moving {0, 1} to 3 in A B C D E gives before = 2 and at = 1, hence C A B D E. The group
      // keeps its own order, not the list's.
      int at = std::clamp(dest - before, 0, (int)rest.size());
      for (auto& p : moved) rest.insert(rest.begin() + at++, std::move(p));
      fParamsList = std::move(rest);
      break;
    }
    case lxpuClear: fParamsList.clear(); break;
    case lxpuAllocate:
      if (fParamsList.empty()) fParamsList.resize((size_t)std::max(0, paramEx));
      else if ((int)fParamsList.size() < paramEx) fParamsList.resize((size_t)paramEx);
      break;
    case lxpuNone: break;
  }
  // Recorded even when the indexes were out of range and nothing moved; a later operation
  // overwrites a record not yet taken.
  fLastOperation = op;
  fLastIndex = idx;
  fLastParamEx = paramEx;
  fLastIndexGroup = group;
}

TLXUpdateParamsOp TIOMultiParams::TakeLastOperation(int& idx, int& paramEx, std::vector<int>& group) {
  TLXUpdateParamsOp op = fLastOperation;
  idx = fLastIndex;
  paramEx = fLastParamEx;
  group = fLastIndexGroup;
  fLastOperation = lxpuNone;
  return op;
}
