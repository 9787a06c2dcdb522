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

#include <mutex>

// A table of a library's functions, bound once per process by `bind`, which opens what it needs,
// fills the table and returns "" or the reason it could not. Every call gets that one table, or
// nullptr (and the reason in *why).
template <class Api, class Bind>
const Api* LXLazyTable(Bind bind, std::string* why) {
  static Api api;
  static std::string error;
  static bool ok = false;
  static std::once_flag once;
  std::call_once(once, [&] {
    error = bind(api);
    ok = error.empty();
  });
  if (!ok && why) *why = error;
  return ok ? &api : nullptr;
}

// Inside a bind function: the table's slot f from `lib`, or return naming what is missing.
#define LX_BIND_SYMBOL(lib, api, f, libName)                                          \
  if (!((api).f = reinterpret_cast<decltype((api).f)>(LXSharedLibrarySymbol(lib, #f)))) \
    return std::string(libName) + " lacks " #f;

// A table's slot for the library function f, typed as the library's header declares it:
// `struct TApi { LX_FOO_FUNCTIONS(LX_TABLE_SLOT) };` for a list `#define LX_FOO_FUNCTIONS(X) X(a) X(b)`.
#define LX_TABLE_SLOT(f) decltype(&::f) f = nullptr;
#define LX_TABLE_BIND_(f) LX_BIND_SYMBOL(lxLibrary_, lxApi_, f, lxLibraryName_)
// The table of one library's functions, opened from the first of the file names that loads and
// bound on first use (see LXLazyTable): LX_LAZY_LIBRARY(TApi, LX_FOO_FUNCTIONS, why, "libfoo",
// "libfoo.so.1", "libfoo.so").
#define LX_LAZY_LIBRARY(Api, FUNCTIONS, why, libraryName, ...)                      \
  LXLazyTable<Api>(                                                                 \
      [](Api& lxApi_) -> std::string {                                              \
        std::string lxError_;                                                       \
        void* lxLibrary_ = LXOpenSharedLibrary({__VA_ARGS__}, &lxError_);           \
        if (!lxLibrary_) return lxError_;                                           \
        [[maybe_unused]] const char* lxLibraryName_ = libraryName;                  \
        FUNCTIONS(LX_TABLE_BIND_)                                                   \
        return {};                                                                  \
      },                                                                            \
      why)
