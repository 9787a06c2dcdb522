#pragma once
// Saving over a file without ever leaving it half written, whatever the target is: the new
// content is built completely first, then it reaches the target the way that target needs.
//  - a regular file: a temporary file in its folder (mode, and owner when permitted, of the old
//    file), data and folder flushed, then renamed over it;
//  - a symbolic link: the file it leads to is replaced that way; the link stays;
//  - a regular file with several hard links: written in place, after the space for the new
//    content is reserved, so every name keeps seeing the same file;
//  - a character device, FIFO or socket (/dev/stdout, /dev/null, a pipe): written directly,
//    never replaced.
// Temporary files are removed when the process is stopped by SIGINT, SIGTERM or SIGHUP, and
// ones left by a process that no longer runs are removed by the next save beside them.
#include "platform/stream.h"
#include <cstdint>
#include <string>

enum class TLXSaveMode { Replace, InPlace, Direct };

struct TLXSaveTarget {
  std::string Path;  // as named by the caller
  std::string File;  // what is written: the end of a chain of links, else Path
  TLXSaveMode Mode = TLXSaveMode::Replace;
  bool Exists = false;
  int Descriptor = -1;  // /dev/stdout, /dev/fd/N, /proc/self/fd/N: this process's descriptor, written as it stands
};

// Decides how a save reaches path; false with a reason (a folder, a block device, a folder that
// does not exist, a loop of links).
bool LXResolveSaveTarget(const std::string& path, TLXSaveTarget& target, std::string* error);

// One save in progress. Begin creates the temporary file that receives the new content (written
// by the caller through TempPath()); Commit puts it in place; anything else leaves the target
// as it was and removes the temporary file.
class TLXSaveFile {
public:
  explicit TLXSaveFile(std::string path) { fTarget.Path = std::move(path); }
  ~TLXSaveFile() { Discard(); }
  TLXSaveFile(const TLXSaveFile&) = delete;
  TLXSaveFile& operator=(const TLXSaveFile&) = delete;

  bool Begin(std::string* error);
  const std::string& TempPath() const { return fTemp; }
  const TLXSaveTarget& Target() const { return fTarget; }
  bool Commit(std::string* error);
  void Discard();

private:
  TLXSaveTarget fTarget;
  std::string fTemp;
  int fSlot = -1;
};

// Writes data as the whole new content of path (as TLXSaveFile does). On failure path is
// untouched and *error says why, naming path.
bool LXReplaceFileContents(const std::string& path, const void* data, int64_t size, std::string* error = nullptr);

// Writes data over s from `start` and cuts s to start + size.
bool LXReplaceStreamContents(TLXStream& s, int64_t start, const void* data, int64_t size);

// Removes temporary files of the pattern ours use for target, left beside it by processes that
// no longer run. Returns how many were removed.
int LXRemoveStaleSaveTemps(const std::string& target);

// An exclusive lock on a file for a read-modify-write edit: a second editor waits (up to
// waitSeconds) and then sees the first one's result, since a lock taken on a file that was
// replaced meanwhile is taken again on the new one.
class TLXEditLock {
public:
  TLXEditLock() = default;
  ~TLXEditLock() { Release(); }
  TLXEditLock(const TLXEditLock&) = delete;
  TLXEditLock& operator=(const TLXEditLock&) = delete;
  bool Acquire(const std::string& path, int waitSeconds, std::string* error);
  void Release();

private:
  int fFd = -1;
};
