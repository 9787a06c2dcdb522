/*
 * Opens a library by trying names in order, joining the loader's reasons if all fail, and looks up
 * symbols.
 */
#include "platform/shared_library.h"
#include <dlfcn.h>

void* LXOpenSharedLibrary(std::initializer_list<const char*> names, std::string* why) {
  std::string reasons;
  for (const char* n : names) {
    if (void* h = dlopen(n, RTLD_NOW | RTLD_LOCAL)) return h;
    // dlerror clears its message, so it is read once per failure.
    const char* e = dlerror();
    if (!reasons.empty()) reasons += "; ";
    reasons += e ? e : n;
  }
  if (why) *why = reasons.empty() ? "no library named" : reasons;
  return nullptr;
}

void* LXSharedLibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }
