#pragma once
// TIOMultiParams: one TIOParams per entry of a list, created on first use, mirroring every
// structural change of the list.
#include "model/ioparams.h"
#include <memory>
#include <vector>

enum TLXUpdateParamsOp { lxpuNone, lxpuInsert, lxpuDelete, lxpuMove, lxpuSwap, lxpuMoveGroup, lxpuClear, lxpuAllocate };

class TIOMultiParams {
public:
  // Parameters of entry idx (created on first read, inheriting the compression settings of the
  // entry before it); nullptr out of range.
  TIOParams* Params(int idx);
  int Count() const { return (int)fParamsList.size(); }
  bool HasParams(int idx) const { return idx >= 0 && idx < Count() && fParamsList[idx]; }
  void Allocate(int count);
  void Clear();
  void Assign(TIOMultiParams& source);
  void DuplicateCompressionInfo(bool includePDFInfo);
  void UpdateEx(TLXUpdateParamsOp op, int idx, int paramEx, const std::vector<int>& indexGroup = {});
  // Takes the record of the last structural operation (and resets it to lxpuNone).
  TLXUpdateParamsOp TakeLastOperation(int& idx, int& paramEx, std::vector<int>& group);
  // Puts a parameters object into slot idx (taking ownership).
  void SetParams(int idx, std::unique_ptr<TIOParams> p);

private:
  std::vector<std::unique_ptr<TIOParams>> fParamsList;
  TLXUpdateParamsOp fLastOperation = lxpuNone;
  int fLastIndex = -1;
  int fLastParamEx = 0;
  std::vector<int> fLastIndexGroup;
};
