#pragma once
// Rewriting a file or stream in place without ever leaving it half written: the new content is
// built completely first, then it replaces the old (a temporary file and a rename for files;
// for streams the new bytes are written in full before the stream is cut to their length).
#include "platform/stream.h"
#include <cstdint>
#include <string>

// Writes data to a temporary file in path's folder (same permissions as path when it exists),
// flushes it and renames it over path. On failure path is untouched and *error says why.
bool LXReplaceFileContents(const std::string& path, const void* data, int64_t size, std::string* error = nullptr);

// Writes data over s from `start` and cuts s to start + size.
bool LXReplaceStreamContents(TLXStream& s, int64_t start, const void* data, int64_t size);
