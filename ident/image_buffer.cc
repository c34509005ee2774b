/*
 * Hands out page-aligned storage and frees it with the matching aligned delete; growing drops the
 * old bytes before allocating, so callers size first and fill afterwards.
 */
#include "ident/image_buffer.h"

#include <new>

ImageBuffer g_image_buffer;

namespace {

constexpr std::align_val_t kPageAlignment{4096};

}  // namespace

void AlignedDelete::operator()(uint8_t* p) const {
  ::operator delete[](p, kPageAlignment);
}

bool ResetImageBuffer(ImageBuffer& buffer, size_t capacity) {
  buffer.storage.reset();
  buffer.capacity = capacity;
  if (capacity > SIZE_MAX - kBufferSlack) return false;
  buffer.storage.reset(static_cast<uint8_t*>(
      ::operator new[](capacity + kBufferSlack, kPageAlignment, std::nothrow)));
  return buffer.storage != nullptr;
}

bool GrowImageBuffer(ImageBuffer& buffer, size_t length) {
  if (length > buffer.capacity) return ResetImageBuffer(buffer, length);
  // A failed reset still records its capacity, so a length that fits proves nothing without
  // storage.
  return buffer.storage != nullptr;
}

void ReleaseImageBuffer(ImageBuffer& buffer) {
  buffer.storage.reset();
  buffer.capacity = 0;
}
