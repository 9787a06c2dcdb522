#pragma once
// TIFF predictors: horizontal differencing (Predictor 2) and the floating-point predictor
// (Predictor 3). Rows are in host byte order for samples wider than a byte.
#include <cstddef>
#include <cstdint>

// Undoes / applies horizontal differencing on one row of `width` pixels of `samples` interleaved
// samples of bitsPerSample 8, 16, 32 or 64. Other depths are left unchanged (false).
bool LXHorizontalPredictorDecode(uint8_t* row, int64_t width, int samples, int bitsPerSample);
bool LXHorizontalPredictorEncode(uint8_t* row, int64_t width, int samples, int bitsPerSample);

// Undoes / applies the floating-point predictor on one row of `width` pixels of `samples`
// samples of bytesPerSample (2, 4 or 8). The decoded row is in host byte order; the encoder takes
// host byte order. tmp must hold width × samples × bytesPerSample bytes.
bool LXFloatPredictorDecode(uint8_t* row, int64_t width, int samples, int bytesPerSample, uint8_t* tmp);
bool LXFloatPredictorEncode(uint8_t* row, int64_t width, int samples, int bytesPerSample, uint8_t* tmp);
