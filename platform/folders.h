#pragma once
// Per-user folders: home, settings (XDG config home) and desktop (XDG user dirs).
// Every folder is returned with a trailing '/'.
#include <stdexcept>
#include <string>

// Raised when a per-user folder cannot be determined at all.
class ELXFolderError : public std::runtime_error {
public:
  explicit ELXFolderError(const std::string& msg) : std::runtime_error(msg) {}
};

// $HOME when it is an absolute path, else the password database; empty when neither says.
std::string LXHomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else home + ".config/".
// Throws ELXFolderError("Could not find AppData folder location.") when there is no home.
std::string LXUserConfigFolder();
// XDG_DESKTOP_DIR from <config>/user-dirs.dirs; else home + "Desktop/" when that folder
// exists; else home. Throws ELXFolderError("Could not find Desktop folder location.")
// when there is no home.
std::string LXUserDesktopFolder();
// Creates path with all missing parents; true when it exists as a folder afterwards.
bool LXForceDirectories(const std::string& path, std::string* error = nullptr);
// The file:// URI of a path (made absolute against the working folder), every byte outside the
// unreserved set percent-encoded, as desktop thumbnail caches key their files.
std::string LXFileURI(const std::string& path);
