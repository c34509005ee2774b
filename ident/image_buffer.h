#ifndef IDENT_IMAGE_BUFFER_H_
#define IDENT_IMAGE_BUFFER_H_

// The one buffer that holds the image being identified. It is made once
// before the walk, reused for every image and only ever grows.

#include <cstddef>
#include <cstdint>
#include <memory>

// Every allocation carries this much room beyond the capacity.
inline constexpr size_t kBufferSlack = 65536;
// The capacity the run reserves before the walk.
inline constexpr size_t kInitialImageCapacity = 5242880;

// Releases storage obtained page-aligned.
struct AlignedDelete {
  void operator()(uint8_t* p) const;
};

struct ImageBuffer {
  // Page-aligned: the system copies file data into an aligned buffer much
  // faster than into one that starts a few bytes into a page.
  std::unique_ptr<uint8_t[], AlignedDelete> storage;
  size_t capacity = 0;
};

extern ImageBuffer g_image_buffer;

// Releases the storage and obtains `capacity` + kBufferSlack bytes. Returns
// false when they cannot be obtained; the buffer then has no storage and
// records `capacity` all the same.
bool ResetImageBuffer(ImageBuffer& buffer, size_t capacity);

// The growth rule: when `length` exceeds the capacity, the buffer is
// replaced by one of `length` + kBufferSlack bytes. Returns true when the
// buffer has storage for `length` bytes afterwards.
bool GrowImageBuffer(ImageBuffer& buffer, size_t length);

void ReleaseImageBuffer(ImageBuffer& buffer);

#endif  // IDENT_IMAGE_BUFFER_H_
