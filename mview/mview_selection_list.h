#pragma once
// The multi-selection of the view: entry indexes in the order they were selected, with a
// membership bitmap beside them so that "is this entry selected" costs O(1) and selecting n
// entries costs O(n). The list is only changed through these members, which keep both in step.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class TLXSelectionList {
public:
  TLXSelectionList() = default;
  TLXSelectionList(std::initializer_list<int> l) { Assign(std::vector<int>(l)); }
  TLXSelectionList& operator=(const std::vector<int>& v) { Assign(v); return *this; }
  TLXSelectionList& operator=(std::initializer_list<int> l) { Assign(std::vector<int>(l)); return *this; }

  operator const std::vector<int>&() const { return fItems; }
  const std::vector<int>& Items() const { return fItems; }
  std::vector<int>::const_iterator begin() const { return fItems.begin(); }
  std::vector<int>::const_iterator end() const { return fItems.end(); }
  size_t size() const { return fItems.size(); }
  bool empty() const { return fItems.empty(); }
  int front() const { return fItems.front(); }
  int back() const { return fItems.back(); }
  int operator[](size_t k) const { return fItems[k]; }

  bool Contains(int idx) const { return idx >= 0 && (size_t)idx < fMember.size() && fMember[(size_t)idx]; }

  // Appends idx unless it is negative or already a member; true when it was added.
  bool Add(int idx) {
    if (idx < 0 || Contains(idx)) return false;
    if ((size_t)idx >= fMember.size()) fMember.resize(std::max((size_t)idx + 1, fMember.size() * 2), 0);
    fMember[(size_t)idx] = 1;
    fItems.push_back(idx);
    return true;
  }
  void push_back(int idx) { Add(idx); }

  bool Remove(int idx) {
    if (!Contains(idx)) return false;
    fMember[(size_t)idx] = 0;
    // The most recent selection is the usual one to go: look from the back.
    auto it = std::find(fItems.rbegin(), fItems.rend(), idx);
    fItems.erase(std::next(it).base());
    return true;
  }

  void clear() {
    for (int i : fItems) fMember[(size_t)i] = 0;
    fItems.clear();
  }

  void Assign(const std::vector<int>& v) {
    clear();
    for (int i : v) Add(i);
  }

  // Replaces every member by f(member); a negative result drops it, duplicates keep the first.
  void Remap(const std::function<int(int)>& f) {
    std::vector<int> old;
    old.swap(fItems);
    for (int i : old) fMember[(size_t)i] = 0;
    for (int i : old) Add(f(i));
  }

  void Sort() { std::sort(fItems.begin(), fItems.end()); }

  bool operator==(const std::vector<int>& v) const { return fItems == v; }

private:
  std::vector<int> fItems;
  std::vector<uint8_t> fMember;
};
