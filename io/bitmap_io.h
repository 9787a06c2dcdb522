#pragma once
// Loading and saving a bitmap directly (the bitmap's own Read and Write): each call uses a
// private TLumivexIO attached to the bitmap. The parameters, when given, are copied in before
// and (for reading) copied back afterwards.
#include "io/lumivex_io.h"

bool LXBitmapRead(TLXBitmap& bmp, const std::string& fileName, TIOParams* params = nullptr, bool checkUnknown = true);
bool LXBitmapRead(TLXBitmap& bmp, TLXStream& s, TIOFileType fileType = 0, TIOParams* params = nullptr);
bool LXBitmapRead(TLXBitmap& bmp, const void* buffer, int64_t size, TIOFileType fileType = 0, TIOParams* params = nullptr);
// fileType < 1: the format comes from the file name.
bool LXBitmapWrite(TLXBitmap& bmp, const std::string& fileName, TIOFileType fileType = -1, const TIOParams* params = nullptr);
bool LXBitmapWrite(TLXBitmap& bmp, TLXStream& s, TIOFileType fileType, const TIOParams* params = nullptr);
