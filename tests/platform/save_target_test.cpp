// Saving over every kind of target: what the target is afterwards, what it holds, what happened
// to the old content on failure, and that no temporary file is left in any case.
#include "platform/file_replace.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path dir;
  Folder() {
    dir = fs::temp_directory_path() / ("lumivex-save-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
    fs::create_directories(dir);
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string operator/(const std::string& n) const { return (dir / n).string(); }
};

std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void put(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Temporary files of ours anywhere in the folder (or the temporary folder, for devices).
int temps(const fs::path& dir, bool oursOnly = false) {
  const std::string mark = oursOnly ? ".lxsave-" + std::to_string(getpid()) + "-" : ".lxsave-";
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(mark) != std::string::npos) ++n;
  return n;
}

struct stat statOf(const std::string& p, bool follow = true) {
  struct stat st{};
  if (follow) ::stat(p.c_str(), &st);
  else ::lstat(p.c_str(), &st);
  return st;
}

TEST(SaveTarget, EachKindOfTargetIsWrittenTheWayItNeeds) {
  struct Case {
    const char* name;
    // Makes the target in the folder; returns the path to save to.
    std::function<std::string(const Folder&)> make;
    bool ok;
    // Checks after the save of "new content".
    std::function<void(const Folder&, const std::string& target)> check;
  };
  const std::string kNew = "new content";
  const Case cases[] = {
      {"new file", [](const Folder& f) { return f / "a.png"; }, true,
       [&](const Folder& f, const std::string& t) {
         EXPECT_EQ(slurp(t), kNew);
         const mode_t mask = ::umask(0);
         ::umask(mask);
         EXPECT_EQ(statOf(t).st_mode & 0777, 0666 & ~mask);
       }},
      {"regular file: replaced, permissions kept", [](const Folder& f) {
         put(f / "a.png", "old");
         ::chmod((f / "a.png").c_str(), 0640);
         return f / "a.png";
       }, true,
       [&](const Folder&, const std::string& t) {
         EXPECT_EQ(slurp(t), kNew);
         EXPECT_EQ(statOf(t).st_mode & 07777, 0640u);
       }},
      {"symbolic link: its file replaced, the link kept", [](const Folder& f) {
         fs::create_directories(f.dir / "real");
         put(f / "real/a.png", "old");
         fs::create_symlink("real/a.png", f.dir / "link.png");
         return f / "link.png";
       }, true,
       [&](const Folder& f, const std::string& t) {
         EXPECT_TRUE(S_ISLNK(statOf(t, false).st_mode));
         EXPECT_EQ(slurp(f / "real/a.png"), kNew);
         EXPECT_EQ(temps(f.dir / "real"), 0);
       }},
      {"dangling symbolic link: its file created", [](const Folder& f) {
         fs::create_symlink("made.png", f.dir / "link.png");
         return f / "link.png";
       }, true,
       [&](const Folder& f, const std::string& t) {
         EXPECT_TRUE(S_ISLNK(statOf(t, false).st_mode));
         EXPECT_EQ(slurp(f / "made.png"), kNew);
       }},
      {"hard links: every name sees the new content", [](const Folder& f) {
         put(f / "a.png", "old content that is longer than the new");
         fs::create_hard_link(f.dir / "a.png", f.dir / "b.png");
         return f / "a.png";
       }, true,
       [&](const Folder& f, const std::string& t) {
         EXPECT_EQ(slurp(t), kNew);
         EXPECT_EQ(slurp(f / "b.png"), kNew);
         EXPECT_EQ(statOf(t).st_ino, statOf(f / "b.png").st_ino);
         EXPECT_EQ(statOf(t).st_nlink, 2u);
       }},
      {"character device: written, not replaced", [](const Folder&) { return std::string("/dev/null"); }, true,
       [&](const Folder&, const std::string& t) { EXPECT_TRUE(S_ISCHR(statOf(t).st_mode)); }},
      {"full device: fails, says so", [](const Folder&) { return std::string("/dev/full"); }, false,
       [&](const Folder&, const std::string& t) { EXPECT_TRUE(S_ISCHR(statOf(t).st_mode)); }},
      {"folder: refused", [](const Folder& f) {
         fs::create_directories(f.dir / "d.png");
         return f / "d.png";
       }, false,
       [&](const Folder& f, const std::string& t) { EXPECT_TRUE(fs::is_directory(t)); (void)f; }},
      {"missing folder: refused", [](const Folder& f) { return f / "no/such/a.png"; }, false,
       [&](const Folder& f, const std::string&) { EXPECT_FALSE(fs::exists(f.dir / "no")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    const std::string target = c.make(f);
    std::string err;
    const bool ok = LXReplaceFileContents(target, kNew.data(), (int64_t)kNew.size(), &err);
    EXPECT_EQ(ok, c.ok) << err;
    if (!ok) EXPECT_EQ(err.rfind(target + ": ", 0), 0u) << "the message names the target: " << err;
    c.check(f, target);
    EXPECT_EQ(temps(f.dir), 0);
    EXPECT_EQ(temps(fs::temp_directory_path(), true), 0);
  }
}

TEST(SaveTarget, AFifoIsWrittenThrough) {
  Folder f;
  const std::string fifo = f / "out.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = slurp(fifo); });
  std::string err;
  EXPECT_TRUE(LXReplaceFileContents(fifo, "through the pipe", 16, &err)) << err;
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
  EXPECT_EQ(temps(f.dir), 0);
}

TEST(SaveTarget, OwnerIsKeptWhenPermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs privileges";
  Folder f;
  put(f / "a.png", "old");
  ASSERT_EQ(::chown((f / "a.png").c_str(), 65534, 65534), 0);
  ASSERT_TRUE(LXReplaceFileContents(f / "a.png", "new", 3));
  EXPECT_EQ(statOf(f / "a.png").st_uid, 65534u);
  EXPECT_EQ(statOf(f / "a.png").st_gid, 65534u);
}

// A folder the writer may not change: the save fails and the old file is whole. Run in a child
// without privileges when the tests run as root (root may write anywhere).
TEST(SaveTarget, ReadOnlyFolderLosesNothing) {
  Folder f;
  put(f / "a.png", "old");
  ::chmod(f.dir.c_str(), 0555);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    std::string err;
    const bool ok = LXReplaceFileContents(f / "a.png", "new", 3, &err);
    _exit(ok ? 1 : err.rfind(f / "a.png" + ": ", 0) == 0 ? 0 : 2);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  if (WEXITSTATUS(st) == 3) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(slurp(f / "a.png"), "old");
  EXPECT_EQ(temps(f.dir), 0);
}

TEST(SaveTarget, StaleTemporariesOfGoneWritersAreRemovedByTheNextSave) {
  Folder f;
  // A process that has ended: a child reaped at once.
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = f / (".a.png.lxsave-" + std::to_string(gone) + "-Ab12Cd");
  const std::string live = f / (".a.png.lxsave-" + std::to_string(getppid()) + "-Ab12Cd");
  const std::string other = f / (".b.png.lxsave-" + std::to_string(gone) + "-Ab12Cd");
  for (auto& p : {stale, live, other}) put(p, "x");
  ASSERT_TRUE(LXReplaceFileContents(f / "a.png", "new", 3));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));   // its writer may still be at work
  EXPECT_TRUE(fs::exists(other));  // beside another file
}

TEST(SaveTarget, ADiscardedSaveLeavesTheTargetAndNoTemporary) {
  Folder f;
  put(f / "a.png", "old");
  {
    TLXSaveFile s(f / "a.png");
    std::string err;
    ASSERT_TRUE(s.Begin(&err)) << err;
    put(s.TempPath(), "half");
    EXPECT_EQ(temps(f.dir), 1);
  }
  EXPECT_EQ(slurp(f / "a.png"), "old");
  EXPECT_EQ(temps(f.dir), 0);
}

TEST(SaveTarget, EditLockMakesASecondEditorWaitAndSeeTheFirstOnesResult) {
  Folder f;
  const std::string p = f / "a.txt";
  put(p, "1");
  TLXEditLock first;
  std::string err;
  ASSERT_TRUE(first.Acquire(p, 5, &err)) << err;
  std::string seen;
  std::thread second([&] {
    TLXEditLock l;
    std::string e;
    if (l.Acquire(p, 5, &e)) seen = slurp(p);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(LXReplaceFileContents(p, "2", 1));  // the first editor replaces the file...
  first.Release();                                 // ...and lets go
  second.join();
  EXPECT_EQ(seen, "2");
  TLXEditLock a, b;
  ASSERT_TRUE(a.Acquire(p, 5, &err));
  EXPECT_FALSE(b.Acquire(p, 0, &err));
  EXPECT_NE(err.find("another program is editing"), std::string::npos) << err;
}

// Files in a memory folder under /dev (such as /dev/shm) are files like any other: made when new,
// replaced whole when there.
TEST(SaveTarget, FilesInAMemoryFolderUnderDevAreMadeAndReplaced) {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || ::access(shm.c_str(), W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
  const fs::path dir = shm / ("lumivex-save-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string target = (dir / "a.png").string();
  for (const std::string content : {"first content", "second"}) {
    std::string err;
    EXPECT_TRUE(LXReplaceFileContents(target, content.data(), (int64_t)content.size(), &err)) << err;
    EXPECT_EQ(slurp(target), content);
    EXPECT_TRUE(S_ISREG(statOf(target).st_mode));
    EXPECT_EQ(temps(dir), 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
