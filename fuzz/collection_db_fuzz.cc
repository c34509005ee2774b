// Fuzzes the loaders of the collection state: each input is taken both as
// the content of NoltINTV.db and as that of INTVHave.txt, and each loader
// runs on freshly cleared counters. Checks what every load must leave
// behind: counters of 0 or 1 only; the database taken exactly when its
// header is right, with one mark per complete record that names an entry;
// have-list marks only for names that stand in the input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "catalog/collection_db.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "run/run_options.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void PrepareRun(size_t size) {
  g_run_options = RunOptions{};
  g_info_config = InfoConfig{};
  // Every third input also runs the lookups' masked pass.
  if (size % 3 == 0) g_info_config.KeyMask = 0x0f0f0f0f;
  PrepareKnownTable(g_known_crc_values, g_have_counts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  PrepareRun(size);
  bool loaded = LoadDatabaseBytes(input);
  Check(loaded ==
        (size >= 8 && input.substr(0, 4) == "NOLT" && data[7] == kSystemIndex));
  HaveCounts expected;
  if (loaded) {
    for (size_t at = 8; at + 4 <= size; at += 4) {
      uint32_t value = (static_cast<uint32_t>(data[at]) << 24) |
                       (static_cast<uint32_t>(data[at + 1]) << 16) |
                       (static_cast<uint32_t>(data[at + 2]) << 8) |
                       static_cast<uint32_t>(data[at + 3]);
      int index = FindKnownByCrc(value);
      if (index >= 0) expected.count[index] = 1;
    }
  }
  Check(g_have_counts.count == expected.count);

  PrepareRun(size);
  LoadHaveListText(input);
  for (int i = 0; i < kKnownImageCount; ++i) {
    int32_t count = g_have_counts.count[i];
    Check(count == 0 || count == 1);
    if (count == 1) Check(input.find(DisplayName(i)) != std::string_view::npos);
  }

  g_run_options = RunOptions{};
  g_info_config = InfoConfig{};
  PrepareKnownTable(g_known_crc_values, g_have_counts);
  return 0;
}
