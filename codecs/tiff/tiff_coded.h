#pragma once
// A TIFF page's image data as the file holds them (CCITT, Deflate, LZW and JPEG strips), for a
// writer that stores them unchanged instead of decoding and coding the pixels again.
#include "codecs/codec_api.h"
#include "platform/stream.h"
#include <string>

// Reads page `page` of the TIFF at the stream's position into `coded`, one band per strip. False
// (with the reason in *why) when another reader could not show those data exactly as the page
// decodes: the page is then to be decoded. Every strip is checked against the data before anything
// is read; nothing is allocated beyond what the file holds.
bool LXTIFFReadCoded(TLXStream& s, int page, TLXCodedImage& coded, std::string* why = nullptr);
