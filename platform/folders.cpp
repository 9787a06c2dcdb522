/*
 * Works out per-user folders from environment variables, the password database and the desktop
 * settings file, and offers helpers to create a folder and to turn a path into a URI. The config
 * and desktop lookups both build on the home lookup and throw when it comes back empty. Nothing is
 * cached, so each lookup reads the environment again.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  // Relative values are invalid under the XDG rules and are ignored.
  if (v && v[0] == '/') return v;
  return {};
}

// One value of user-dirs.dirs: "$HOME/rest" or "/absolute", double-quoted, with backslash
// escapes as xdg-user-dirs-update writes them. Empty when the form is not one of these.
std::string ParseUserDirValue(std::string_view v, const std::string& home) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  // The size test rejects a lone quote, which would otherwise count as both the opening and the
  // closing one.
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return {};
  v = v.substr(1, v.size() - 2);
  std::string out;
  if (v.substr(0, 5) == "$HOME" && (v.size() == 5 || v[5] == '/')) {
    // home arrives with a trailing slash, so "/home/u/" is cut to "/home/u" before "/Desktop" is
    // appended.
    out = home;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    v.remove_prefix(5);
  } else if (v.empty() || v.front() != '/') {
    return {};
  }
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash is dropped and the next byte taken literally; one at the very end stays.
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

}  // namespace

std::string LXHomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) {
    long n = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(n > 0 ? size_t(n) : 16384);
    passwd pw{}, *res = nullptr;
    // The strings of pw live inside buf, so the folder must be copied into home before buf goes
    // out of scope.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir && res->pw_dir[0] == '/')
      home = res->pw_dir;
  }
  return home.empty() ? home : WithSlash(home);
}

std::string LXUserConfigFolder() {
  std::string cfg = AbsoluteEnv("XDG_CONFIG_HOME");
  if (!cfg.empty()) return WithSlash(cfg);
  std::string home = LXHomeFolder();
  if (home.empty()) throw ELXFolderError("Could not find AppData folder location.");
  return home + ".config/";
}

std::string LXUserDesktopFolder() {
  std::string home = LXHomeFolder();
  if (home.empty()) throw ELXFolderError("Could not find Desktop folder location.");
  std::string cfg = AbsoluteEnv("XDG_CONFIG_HOME");
  if (cfg.empty()) cfg = home + ".config";
  std::ifstream in(WithSlash(cfg) + "user-dirs.dirs");
  std::string line, desktop;
  while (std::getline(in, line)) {
    std::string_view l(line);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    // A later matching line replaces an earlier one, even when it parses to empty, which leads to
    // the Desktop fallback below.
    if (l.substr(0, key.size()) == key) desktop = ParseUserDirValue(l.substr(key.size()), home);
  }
  if (!desktop.empty()) return WithSlash(desktop);
  std::error_code ec;
  if (std::filesystem::is_directory(home + "Desktop", ec)) return home + "Desktop/";
  return home;
}

bool LXForceDirectories(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The folder test alone decides the result; its own error code leaves ec holding the creation
  // error for the message.
  std::error_code ec2;
  if (std::filesystem::is_directory(path, ec2)) return true;
  if (error) *error = "cannot create folder " + path + (ec ? ": " + ec.message() : std::string());
  return false;
}

std::string LXFileURI(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) abs = std::string(buf) + "/" + path;
  }
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Bytes are unsigned so that those from 0x80 up give valid digit indexes: 0xC3 becomes "%C3".
  for (unsigned char c : abs) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (keep) uri += char(c);
    else { uri += '%'; uri += hex[c >> 4]; uri += hex[c & 15]; }
  }
  return uri;
}
