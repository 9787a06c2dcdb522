#pragma once
// TLXSafeFile: the stream a save writes to. The content goes to a temporary file and reaches
// the target only on Commit, the way that target needs (see platform/file_replace.h: regular
// files replaced atomically, links followed, hard links and devices written in place), so that
// a failed or aborted save never destroys what was there.
#include "platform/file_replace.h"
#include "platform/stream.h"
#include <memory>
#include <string>

class TLXSafeFile {
public:
  explicit TLXSafeFile(std::string target) : fSave(target), fTarget(std::move(target)) {}
  ~TLXSafeFile() { Discard(); }
  TLXSafeFile(const TLXSafeFile&) = delete;
  TLXSafeFile& operator=(const TLXSafeFile&) = delete;

  // Creates the empty temporary file.
  bool Open(std::string& error);
  // Creates the temporary file holding a copy of the target (for in-place edits).
  bool OpenCopy(std::string& error);
  TLXStream& Stream() { return *fStream; }
  // Why a write to the stream failed ("No space left on device"), or empty.
  std::string WriteError() const { return fStream ? fStream->ErrorText() : std::string(); }
  // Flushes and puts the new content in place.
  bool Commit(std::string& error);
  // Removes the temporary file (nothing happens after a commit).
  void Discard();

private:
  TLXSaveFile fSave;
  std::string fTarget;
  std::unique_ptr<TLXFileStream> fStream;
  bool fDone = false;
};
