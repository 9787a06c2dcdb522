#pragma once
// The stream form of one entry record (TLXImageInfo) inside view and container snapshots. The
// writer produces the newest form; the reader takes the version of the enclosing snapshot.
#include "mview/store/image_info.h"
#include "mview/store/snapshot_io.h"

constexpr int LX_SNAPSHOT_VERSION = 133;
// Caps on texts read from a snapshot (UTF-16 code units).
constexpr int64_t LX_SNAP_MAX_FILENAME = 32768;
constexpr int64_t LX_SNAP_MAX_TEXT = 8 * 1024 * 1024;  // 16 MiB of UTF-16

// imageIndex / cacheIndex: positions of the entry's images in the stores written before it
// (-1 for none); cacheIndex is written only when withCache.
void LXWriteEntryRecord(TLXSnapWriter& w, const TLXImageInfo& e, int imageIndex, bool withCache, int cacheIndex);

// Reads into e (texts, ID, delay, tag, check state, dictionary); the indexes come back raw for
// the caller to check against its stores. False (reader failed) on damaged data.
bool LXReadEntryRecord(TLXSnapReader& r, int version, bool withCache, TLXImageInfo& e, int& imageIndex,
                       int& cacheIndex);

// Parses dictionary JSON from an untrusted source: refused beyond the nesting limit.
bool LXDictionaryFromUntrustedJSON(const std::string& text, TLXDictionary& d);
