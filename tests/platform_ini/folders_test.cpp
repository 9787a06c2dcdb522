/*
 * Checks the config, home and desktop folder lookups and the recursive folder creation against a
 * throwaway home. The fixture points HOME into a fresh temporary tree and clears XDG_CONFIG_HOME,
 * so expected paths are built from H() and root_ instead of the real account. Tests then change
 * the environment or write a user-dirs.dirs file and call the lookup again, which only works while
 * the functions read their sources on each call and cache nothing.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Sets HOME and XDG_CONFIG_HOME for one test and restores them afterwards.
class FolderEnv : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* n : {"HOME", "XDG_CONFIG_HOME"}) {
      // An unset variable is saved as nullopt, not as an empty string, so that TearDown can unset
      // it again. The value is copied because a later setenv may invalidate the pointer from
      // getenv.
      const char* v = std::getenv(n);
      saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
    std::string t = (fs::temp_directory_path() / "lxfolders-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of t.
    root_ = mkdtemp(t.data());
    home_ = root_ / "home";
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (auto& [n, v] : saved_) {
      if (v) setenv(n.c_str(), v->c_str(), 1);
      else unsetenv(n.c_str());
    }
    fs::remove_all(root_);
  }
  void WriteUserDirs(const fs::path& cfg, const std::string& text) {
    fs::create_directories(cfg);
    std::ofstream(cfg / "user-dirs.dirs") << text;
  }
  std::string H() const { return home_.string() + "/"; }

  fs::path root_, home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(FolderEnv, ConfigFolderFollowsXdgConfigHome) {
  EXPECT_EQ(LXUserConfigFolder(), H() + ".config/");
  setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
  EXPECT_EQ(LXUserConfigFolder(), (root_ / "cfg").string() + "/");
  // A relative value is not valid and is ignored.
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(LXUserConfigFolder(), H() + ".config/");
  setenv("XDG_CONFIG_HOME", "", 1);
  // An empty value counts as unset.
  EXPECT_EQ(LXUserConfigFolder(), H() + ".config/");
}

TEST_F(FolderEnv, HomeHasTrailingSlashAndFallsBackToPasswordDatabase) {
  EXPECT_EQ(LXHomeFolder(), H());
  setenv("HOME", "not/absolute", 1);
  std::string h = LXHomeFolder();
  // The password entry of the current user (root in containers) is absolute.
  if (!h.empty()) {
    EXPECT_EQ(h.front(), '/');
    EXPECT_EQ(h.back(), '/');
  }
}

TEST_F(FolderEnv, DesktopFromUserDirs) {
  const struct { const char* line; std::string expect; } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", H() + "Schreibtisch/"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n  XDG_DESKTOP_DIR=\"/srv/desk top\"\r\n", "/srv/desk top/"},
      {"XDG_DESKTOP_DIR=\"$HOME/with \\\"quote\\\"\"\n", H() + "with \"quote\"/"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", H()},
      // Forms the XDG rules do not allow fall back to ~/Desktop or home.
      {"XDG_DESKTOP_DIR=relative\n", H()},
      {"XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", H()},
  };
  for (const auto& c : cases) {
    // Each write truncates the file, so no case sees the line of the one before. The home has no
    // Desktop folder here, which is why the rejected forms end at H().
    WriteUserDirs(home_ / ".config", c.line);
    EXPECT_EQ(LXUserDesktopFolder(), c.expect) << c.line;
  }
}

TEST_F(FolderEnv, DesktopUsesXdgConfigHomeForUserDirs) {
  setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
  WriteUserDirs(root_ / "cfg", "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
  EXPECT_EQ(LXUserDesktopFolder(), H() + "Elsewhere/");
}

TEST_F(FolderEnv, DesktopFallsBackToDesktopFolderThenHome) {
  EXPECT_EQ(LXUserDesktopFolder(), H());
  fs::create_directory(home_ / "Desktop");
  EXPECT_EQ(LXUserDesktopFolder(), H() + "Desktop/");
}

TEST_F(FolderEnv, ForceDirectoriesCreatesParents) {
  const fs::path deep = root_ / "a" / "b" / "KDW" / "LumivexMIO";
  EXPECT_TRUE(LXForceDirectories(deep.string()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(LXForceDirectories(deep.string()));  // already there
  // A regular file as parent makes the creation fail even for root, which a permission bit would
  // not.
  std::ofstream(root_ / "file") << "x";
  std::string err;
  EXPECT_FALSE(LXForceDirectories((root_ / "file" / "sub").string(), &err));
  EXPECT_FALSE(err.empty());
}
