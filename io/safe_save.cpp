/*
 * Carries a save through a temporary file: Open or OpenCopy starts it, the caller writes to the
 * stream, and Commit or Discard ends it. fDone marks that end, so a second Commit returns false
 * and a later Discard does nothing.
 */
#include "io/safe_save.h"
#include <cerrno>
#include <cstring>

bool TLXSafeFile::Open(std::string& error) {
  fDone = false;
  if (!fSave.Begin(&error)) return false;
  fStream = std::make_unique<TLXFileStream>(fSave.TempPath(), fmOpenReadWrite);
  if (!fStream->IsOpen()) {
    error = fTarget + ": " + std::strerror(errno ? errno : EIO);
    Discard();
    return false;
  }
  return true;
}

bool TLXSafeFile::OpenCopy(std::string& error) {
  TLXFileStream src(fTarget, fmOpenRead);
  if (!src.IsOpen()) {
    error = src.ErrorText();
    return false;
  }
  if (!Open(error)) return false;
  const int64_t n = src.Size();
  if (fStream->CopyFrom(src, n) != n) {
    error = fTarget + ": cannot copy the file";
    Discard();
    return false;
  }
  fStream->SetPosition(0);
  return true;
}

bool TLXSafeFile::Commit(std::string& error) {
  if (!fStream || fDone) return false;
  // The stream goes first, so this object no longer uses the temporary file when fSave commits it.
  fStream.reset();
  if (!fSave.Commit(&error)) {
    Discard();
    return false;
  }
  fDone = true;
  return true;
}

void TLXSafeFile::Discard() {
  if (fDone) return;
  fStream.reset();
  fSave.Discard();
  fDone = true;
}
