#pragma once
// The pack's own annotation objects, as a TLXLumivexAnnot holds them: lines, boxes, ellipses,
// polylines and texts in image pixels, each with its pen and fill.
//
// Byte form (little-endian): "LXVO", version (uint16, 1), object count (uint32), then per
// object: kind (uint8), pen colour and fill colour (uint32 each, 0x00BBGGRR, 0x1FFFFFFF = no
// fill), pen width (uint16), flags (uint8: 1 = closed polyline, 2 = bold text), font height
// (uint16), point count (uint32), the points (int32 x, int32 y each), text length (uint32)
// and the text (UTF-8).
#include "model/lxdefs.h"
#include <cstdint>
#include <string>
#include <vector>

enum TLXVectorObjectKind : uint8_t { lxvoLine, lxvoBox, lxvoEllipse, lxvoPolyline, lxvoText };

struct TLXVectorPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TLXVectorPoint&) const = default;
};

struct TLXVectorObject {
  TLXVectorObjectKind Kind = lxvoLine;
  TColor PenColor = 0;          // plain 0x00BBGGRR
  TColor FillColor = clNone;    // boxes, ellipses and closed polylines
  int PenWidth = 1;             // image pixels; 0 draws no outline
  // Lines, boxes, ellipses and texts: two corners; polylines: the points in order.
  std::vector<TLXVectorPoint> Points;
  bool Closed = false;          // polylines: the last point joins the first
  std::string Text;             // texts: UTF-8, drawn from the first corner
  int FontHeight = 12;          // texts: image pixels
  bool Bold = false;
  bool operator==(const TLXVectorObject&) const = default;
};

// Limits the reader holds every object to.
inline constexpr int kLXVectorMaxObjects = 100000;
inline constexpr int kLXVectorMaxPoints = 65536;    // per polyline
inline constexpr int kLXVectorMaxText = 65536;      // bytes per text
inline constexpr int kLXVectorMaxCoordinate = 1 << 24;

// Reads the objects of an annotation blob. False, with out empty and why saying what is wrong,
// for anything malformed: a wrong signature or version, a count or length past the data or the
// limits, an unknown kind, a shape with the wrong number of points, bytes left over.
bool LXReadVectorObjects(const std::vector<uint8_t>& data, std::vector<TLXVectorObject>& out,
                         std::string* why = nullptr);
// The blob of the objects (what LXReadVectorObjects reads back).
std::vector<uint8_t> LXWriteVectorObjects(const std::vector<TLXVectorObject>& objects);
