// Fuzzes the loaders of the collection state: each input is taken as the
// content of NoltINTV.db, as that of INTVHave.txt and as that of
// NoltINTV.db-journal, and each loader runs on freshly cleared counters
// (the journal's on counters a loaded state has already set), once with the
// compiled-in table and once with a small table as a DAT gives it, whose
// names are longer than a have-list line piece. Every input starts from the
// same state: the counters and the records kept for other tables cleared,
// so that a finding reproduces alone and no input slows the next. Checks what
// every load must leave behind: counters of 0 or 1 only; the database taken
// exactly when its header is right, with one mark per complete record that
// names an entry; have-list marks only for names that stand in the input; a
// journal adds what a database of the same bytes would mark, and counts what it
// added.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/collection_db.h"
#include "catalog/collection_journal.h"
#include "catalog/known_table.h"
#include "config/info_config.h"
#include "run/run_options.h"

namespace {

// One table with its CRC values, and its entries by CRC-32, first entry
// first: the oracle for the database's records. Both are built once.
struct Table {
  KnownTable table;
  KnownCrcValues values;
  std::map<uint32_t, int> entry_by_crc;
};

Table g_tables[2];
std::map<uint32_t, int> g_entry_by_crc;

// A table as a DAT gives it: a few entries, names of 150 to 400
// characters (the have list reads lines of over 198 in wider pieces), in
// the order of their names without regard to case.
KnownTable LongNameTable() {
  KnownTable table;
  table.FromDat = true;
  const size_t lengths[] = {150, 198, 199, 260, 400};
  uint32_t crc = 0x10203040;
  char first = 'A';
  for (size_t length : lengths) {
    KnownImage image;
    image.Crc = crc;
    image.Size = 8192;
    image.Name = std::string(1, first) + std::string(length - 5, 'x') + " (1)";
    table.entries.push_back(image);
    crc += 0x01010101;
    ++first;
  }
  return table;
}

int ExpectedEntry(uint32_t value) {
  auto found = g_entry_by_crc.find(value);
  if (found != g_entry_by_crc.end()) return found->second;
  uint32_t mask = g_info_config.KeyMask;
  if (mask == 0) return -1;
  found = g_entry_by_crc.find(value ^ mask);
  return found != g_entry_by_crc.end() ? found->second : -1;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Clears what a load sets. The table's values are worked out once, in
// LLVMFuzzerInitialize.
void PrepareRun(size_t size) {
  g_have_counts.count.assign(static_cast<size_t>(KnownImageCount()), 0);
  g_kept_records.crc.clear();
  // Every third input also runs the lookups' masked pass.
  g_info_config.KeyMask = size % 3 == 0 ? 0x0f0f0f0f : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_run_options = RunOptions{};
  g_info_config = InfoConfig{};
  g_tables[1].table = LongNameTable();
  for (Table& table : g_tables) {
    if (table.table.entries.empty()) table.table = BuiltInKnownTable();
    std::swap(g_known_table, table.table);
    PrepareKnownTable(g_known_crc_values, g_have_counts);
    for (int i = 0; i < KnownImageCount(); ++i) {
      table.entry_by_crc.emplace(g_known_crc_values.value[i], i);
    }
    std::swap(g_known_table, table.table);
    std::swap(g_known_crc_values, table.values);
  }
  return 0;
}

namespace {

void CheckLoaders(std::string_view input);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (Table& table : g_tables) {
    std::swap(g_known_table, table.table);
    std::swap(g_known_crc_values, table.values);
    std::swap(g_entry_by_crc, table.entry_by_crc);
    CheckLoaders(input);
    std::swap(g_known_table, table.table);
    std::swap(g_known_crc_values, table.values);
    std::swap(g_entry_by_crc, table.entry_by_crc);
  }
  return 0;
}

namespace {

void CheckLoaders(std::string_view input) {
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  const size_t size = input.size();

  PrepareRun(size);
  bool loaded = LoadDatabaseBytes(input);
  Check(loaded ==
        (size >= 8 && input.substr(0, 4) == "NOLT" && data[7] == kSystemIndex));
  HaveCounts expected;
  expected.count.assign(static_cast<size_t>(KnownImageCount()), 0);
  if (loaded) {
    for (size_t at = 8; at + 4 <= size; at += 4) {
      uint32_t value = (static_cast<uint32_t>(data[at]) << 24) |
                       (static_cast<uint32_t>(data[at + 1]) << 16) |
                       (static_cast<uint32_t>(data[at + 2]) << 8) |
                       static_cast<uint32_t>(data[at + 3]);
      int index = ExpectedEntry(value);
      if (index >= 0) expected.count[index] = 1;
    }
  }
  Check(g_have_counts.count == expected.count);

  // The journal: on a state where every fifth entry is already marked.
  PrepareRun(size);
  HaveCounts state;
  state.count.assign(static_cast<size_t>(KnownImageCount()), 0);
  for (int i = 0; i < KnownImageCount(); i += 5) state.count[i] = 1;
  g_have_counts.count = state.count;
  int added = LoadJournalBytes(input);
  Check((added >= 0) == loaded);
  int newly = 0;
  for (int i = 0; i < KnownImageCount(); ++i) {
    int32_t want = state.count[i] | expected.count[i];
    Check(g_have_counts.count[i] == want);
    if (want != state.count[i]) ++newly;
  }
  Check(!loaded || added == newly);
  const uint64_t whole = WholeJournalLength(size);
  Check(whole <= size && (whole == 0 || (whole - 8) % 4 == 0));
  Check(size < 8 || size - whole < 4);

  PrepareRun(size);
  LoadHaveListText(input);
  for (int i = 0; i < KnownImageCount(); ++i) {
    int32_t count = g_have_counts.count[i];
    Check(count == 0 || count == 1);
    if (count == 1) Check(input.find(DisplayName(i)) != std::string_view::npos);
  }
}

}  // namespace
