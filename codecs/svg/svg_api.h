#pragma once
// librsvg (with the cairo and GLib functions it brings) opened when the first drawing is read:
// the rest of the engine starts without it. Include after the library headers; the calls of the
// file then go through the bound table.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include "platform/shared_library.h"
#include <string>

#define LX_SVG_FUNCTIONS(X)                                                                              \
  X(cairo_create) X(cairo_destroy) X(cairo_image_surface_create) X(cairo_image_surface_get_data)       \
  X(cairo_image_surface_get_stride) X(cairo_surface_destroy) X(cairo_surface_flush) X(cairo_surface_status) \
  X(g_error_free) X(g_object_unref) X(rsvg_handle_get_intrinsic_dimensions)                          \
  X(rsvg_handle_get_intrinsic_size_in_pixels) X(rsvg_handle_new_from_data) X(rsvg_handle_render_document)

struct TLXSvgApi {
  LX_SVG_FUNCTIONS(LX_TABLE_SLOT)
};

// The bound table; nullptr (and the reason) when the library or one of its functions is missing.
const TLXSvgApi* LXSvgApi(std::string* why = nullptr);
