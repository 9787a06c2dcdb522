#pragma once
// TLXOwned<T>: a sub-object of TIOParams that is created on first use and deep-copied with
// its owner, so that TIOParams stays a cheap-to-construct value type.
#include <memory>

template <class T>
struct TLXCloner {
  static std::unique_ptr<T> Clone(const T& v) { return std::make_unique<T>(v); }
};

template <class T>
class TLXOwned {
public:
  TLXOwned() = default;
  TLXOwned(const TLXOwned& o) : fPtr(o.fPtr ? TLXCloner<T>::Clone(*o.fPtr) : nullptr) {}
  TLXOwned& operator=(const TLXOwned& o) {
    if (this != &o) fPtr = o.fPtr ? TLXCloner<T>::Clone(*o.fPtr) : nullptr;
    return *this;
  }
  TLXOwned(TLXOwned&&) noexcept = default;
  TLXOwned& operator=(TLXOwned&&) noexcept = default;

  // The object, created empty on first use.
  T& Get() {
    if (!fPtr) fPtr = std::make_unique<T>();
    return *fPtr;
  }
  T* operator->() { return &Get(); }
  T& operator*() { return Get(); }
  // The object when it exists, without creating it.
  const T* Opt() const { return fPtr.get(); }
  T* Opt() { return fPtr.get(); }
  bool Assigned() const { return fPtr != nullptr; }
  void Reset() { fPtr.reset(); }
  void Set(std::unique_ptr<T> p) { fPtr = std::move(p); }

private:
  std::unique_ptr<T> fPtr;
};
