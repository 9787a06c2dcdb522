#pragma once
// Temporary files of file-backed bitmaps and image stores.
// A file is created exclusively (mode 0600, so other users cannot read the images) under a
// fresh name "IMG-XXXXXXXX.tmp" and deleted when the object is destroyed.
#include <cstdint>
#include <string>

class TempFile {
public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& o) noexcept;
  TempFile& operator=(TempFile&& o) noexcept;

  // Creates the file in `folder` (empty: the system temporary folder, which honours TMPDIR) and reserves `size` bytes on disk, so that a full disk is found out now rather
  // than when rows are written back. False (with ErrorText) when it cannot.
  bool Create(int64_t size, const std::string& folder = {});
  void Close();  // closes and deletes the file

  bool IsOpen() const { return fFd >= 0; }
  const std::string& Path() const { return fPath; }
  int64_t Size() const { return fSize; }
  const std::string& ErrorText() const { return fError; }

  // Positioned transfers of exactly `count` bytes (retrying short transfers); false on error
  // or when the range lies outside the file.
  bool ReadAt(int64_t offset, void* buf, int64_t count);
  bool WriteAt(int64_t offset, const void* buf, int64_t count);

  // The folder new files go to when none is given.
  static std::string DefaultFolder();
  // The file name pattern: "IMG-" + 8 upper-case hexadecimal digits + ".tmp".
  static std::string MakeName(uint32_t number);

private:
  bool fail(const std::string& what, int err);
  int fFd = -1;
  int64_t fSize = 0;
  std::string fPath;
  std::string fError;
};
