#include "platform/tempfile.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct Folder {
  fs::path path = fs::temp_directory_path() / ("lumivex-tmpfile-" + std::to_string(getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { std::error_code ec; fs::remove_all(path, ec); }
  size_t count() const { return (size_t)std::distance(fs::directory_iterator(path), fs::directory_iterator()); }
};
}  // namespace

TEST(TempFile, NamePattern) {
  EXPECT_EQ(TempFile::MakeName(0), "IMG-00000000.tmp");
  EXPECT_EQ(TempFile::MakeName(0x7FFFFFFF), "IMG-7FFFFFFF.tmp");
  EXPECT_EQ(TempFile::MakeName(0xABCDEF), "IMG-00ABCDEF.tmp");
}

TEST(TempFile, CreatedPrivateReservedAndDeleted) {
  Folder dir;
  std::string path;
  {
    TempFile f;
    ASSERT_TRUE(f.Create(10000, dir.path.string())) << f.ErrorText();
    path = f.Path();
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex("IMG-[0-9A-F]{8}\\.tmp")));
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 10000);
    char buf[5] = {};
    ASSERT_TRUE(f.WriteAt(9995, "hello", 5));
    ASSERT_TRUE(f.ReadAt(9995, buf, 5));
    EXPECT_EQ(std::string(buf, 5), "hello");
    ASSERT_TRUE(f.ReadAt(0, buf, 5));
    EXPECT_EQ(std::string(buf, 5), std::string(5, '\0'));  // reserved space reads zero
    EXPECT_FALSE(f.WriteAt(9996, "hello", 5));  // outside the file
    EXPECT_FALSE(f.ReadAt(-1, buf, 1));
    EXPECT_FALSE(f.ErrorText().empty());
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(dir.count(), 0u);
}

TEST(TempFile, DefaultFolderHonoursTMPDIR) {
  Folder dir;
  const char* old = getenv("TMPDIR");
  std::string keep = old ? old : "";
  setenv("TMPDIR", dir.path.c_str(), 1);
  {
    TempFile f;
    ASSERT_TRUE(f.Create(1));
    EXPECT_EQ(fs::path(f.Path()).parent_path(), dir.path);
  }
  if (old) setenv("TMPDIR", keep.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(TempFile, ManyThreadsGetDistinctFiles) {
  Folder dir;
  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::vector<TempFile>> files(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        files[t].emplace_back();
        files[t].back().Create(16, dir.path.string());
      }
    });
  for (auto& th : threads) th.join();
  std::set<std::string> names;
  for (auto& v : files)
    for (auto& f : v) {
      EXPECT_TRUE(f.IsOpen());
      names.insert(f.Path());
    }
  EXPECT_EQ(names.size(), size_t(kThreads * kEach));
  files.clear();
  EXPECT_EQ(dir.count(), 0u);
}

TEST(TempFile, FailuresAreReported) {
  TempFile f;
  EXPECT_FALSE(f.Create(16, "/nonexistent-folder-of-lumivex"));
  EXPECT_NE(f.ErrorText().find("Cannot create temporary file"), std::string::npos) << f.ErrorText();
  Folder dir;
  EXPECT_FALSE(f.Create(int64_t(1) << 62, dir.path.string()));  // no disk is that large
  EXPECT_FALSE(f.ErrorText().empty());
  EXPECT_EQ(dir.count(), 0u);  // nothing left behind
}
