#pragma once
// libheif opened when the first HEIF or AVIF file is read or written: the rest of the engine
// starts without it and its HEVC and AV1 coders. Include after the library header; the calls of
// the file then go through the bound table.
#include <libheif/heif.h>
#include "platform/shared_library.h"
#include <string>

#define LX_HEIF_FUNCTIONS(X) \
  X(heif_context_alloc) X(heif_context_encode_image) X(heif_context_free) \
  X(heif_context_get_encoder_for_format) X(heif_context_get_image_handle) \
  X(heif_context_get_list_of_top_level_image_IDs) X(heif_context_get_number_of_top_level_images) \
  X(heif_context_get_primary_image_ID) X(heif_context_get_primary_image_handle) \
  X(heif_context_read_from_memory_without_copy) X(heif_context_write) X(heif_decode_image) \
  X(heif_encoder_release) X(heif_encoder_set_lossless) X(heif_encoder_set_lossy_quality) \
  X(heif_image_add_plane) X(heif_image_create) X(heif_image_get_height) X(heif_image_get_plane) \
  X(heif_image_get_plane_readonly) X(heif_image_get_width) X(heif_image_handle_get_height) \
  X(heif_image_handle_get_list_of_metadata_block_IDs) X(heif_image_handle_get_metadata) \
  X(heif_image_handle_get_metadata_size) X(heif_image_handle_get_width) \
  X(heif_image_handle_has_alpha_channel) X(heif_image_handle_release) X(heif_image_release)

struct TLXHeifApi {
  LX_HEIF_FUNCTIONS(LX_TABLE_SLOT)
};

// The bound table; nullptr (and the reason) when the library or one of its functions is missing.
const TLXHeifApi* LXHeifApi(std::string* why = nullptr);
