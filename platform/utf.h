#pragma once
// UTF-8 <-> UTF-16 conversion for the byte forms that store UTF-16 text.
// Invalid input (bad sequences, lone surrogates, overlong forms) becomes U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

std::u16string LXUtf8ToUtf16(std::string_view s);
std::string LXUtf16ToUtf8(std::u16string_view s);
// UTF-16 little-endian bytes, as stored in files (no byte order mark).
std::string LXUtf8ToUtf16LEBytes(std::string_view s);
// From UTF-16LE bytes; a trailing odd byte is ignored.
std::string LXUtf16LEBytesToUtf8(std::string_view bytes);
// True when s is well-formed UTF-8.
bool LXIsValidUtf8(std::string_view s);
