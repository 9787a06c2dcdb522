#pragma once
// TLXSafeFile: a file written under a temporary name in the target's folder and renamed over
// the target only on success, so that a failed or aborted save never destroys what was there.
#include "platform/stream.h"
#include <memory>
#include <string>

class TLXSafeFile {
public:
  explicit TLXSafeFile(std::string target) : fTarget(std::move(target)) {}
  ~TLXSafeFile() { Discard(); }
  TLXSafeFile(const TLXSafeFile&) = delete;
  TLXSafeFile& operator=(const TLXSafeFile&) = delete;

  // Creates the empty temporary file.
  bool Open(std::string& error);
  // Creates the temporary file holding a copy of the target (for in-place edits).
  bool OpenCopy(std::string& error);
  TLXStream& Stream() { return *fStream; }
  // Flushes and renames over the target.
  bool Commit(std::string& error);
  // Removes the temporary file (nothing happens after a commit).
  void Discard();

private:
  std::string fTarget, fTemp;
  std::unique_ptr<TLXFileStream> fStream;
  bool fDone = false;
};
