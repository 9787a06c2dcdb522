#pragma once
// Small helpers shared by the conversion tests: raw pixels in and out, PSNR, photos.
#include "model/bitmap.h"
#include <cstdint>
#include <string>
#include <vector>

// A width × 1 bitmap of format pf whose first row holds bytes.
void LoadRow(TLXBitmap& b, TLXPixelFormat pf, const std::vector<uint8_t>& bytes, int width = 1);
// The meaningful bytes of row y.
std::vector<uint8_t> RowBytes(const TLXBitmap& b, int y = 0);
std::vector<uint8_t> U16(std::initializer_list<int> v);
std::vector<uint8_t> F32(std::initializer_list<float> v);

// PSNR (dB) between two images read as 24-bit colour.
double PSNR(const TLXBitmap& a, const TLXBitmap& b);
// Counts distinct colours of an lx24RGB image.
int CountColors(const TLXBitmap& b);
// A smooth, many-coloured lx24RGB test image.
void MakeGradient(TLXBitmap& b, int w, int h);
// Decodes a corpus file into lx24RGB through ImageMagick (false when the tool or file is missing).
bool LoadPhoto(const std::string& corpusPath, TLXBitmap& b, int maxSide = 512);
// Reads a binary PPM (P6, maxval 255) into lx24RGB.
bool ReadPPM(const std::string& path, TLXBitmap& b);
