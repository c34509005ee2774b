#include "ident/image_buffer.h"

#include <new>

ImageBuffer g_image_buffer;

bool ResetImageBuffer(ImageBuffer& buffer, size_t capacity) {
  buffer.storage.reset();
  buffer.capacity = capacity;
  if (capacity > SIZE_MAX - kBufferSlack) return false;
  buffer.storage.reset(new (std::nothrow) uint8_t[capacity + kBufferSlack]);
  return buffer.storage != nullptr;
}

bool GrowImageBuffer(ImageBuffer& buffer, size_t length) {
  if (length > buffer.capacity) return ResetImageBuffer(buffer, length);
  return buffer.storage != nullptr;
}

void ReleaseImageBuffer(ImageBuffer& buffer) {
  buffer.storage.reset();
  buffer.capacity = 0;
}
