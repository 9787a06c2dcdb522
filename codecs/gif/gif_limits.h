#pragma once
// Size checks applied before anything is allocated from sizes found in a GIF file.
#include "model/progress.h"
#include <cstdint>
#include <string>

// A frame of width × height whose image data hold dataBytes bytes: within the pixel limit, and
// not more pixels than that much LZW data can produce (at most 4 codes of at most 4096 bytes
// per data byte), so that a few bytes cannot claim gigabytes.
bool LXGIFCheckFrame(int64_t width, int64_t height, int64_t dataBytes, std::string* why);
// The composition canvas of a file of fileBytes bytes: the same bound, so a tiny file cannot
// declare a huge logical screen.
bool LXGIFCheckCanvas(int64_t width, int64_t height, int64_t fileBytes, std::string* why);
// Ok where the checks above pass, else the kind of refusal: no pixels is damage, a size over the
// limits a refused allocation, too little data for the size a file cut short.
TLXResult LXGIFFrameResult(int64_t width, int64_t height, int64_t dataBytes);
TLXResult LXGIFCanvasResult(int64_t width, int64_t height, int64_t fileBytes);
