#pragma once
// Libraries opened when a feature first needs them rather than when the program starts: a
// program that never reads such a file never loads them.
#include <initializer_list>
#include <string>

// Opens the first of the names that loads (kept open for the rest of the process); nullptr
// with the loader's reason in *why when none does.
void* LXOpenSharedLibrary(std::initializer_list<const char*> names, std::string* why);
// A symbol of an opened library (or of the libraries it depends on); nullptr when it has none.
void* LXSharedLibrarySymbol(void* library, const char* name);
