#ifndef CATALOG_COLLECTION_DB_H_
#define CATALOG_COLLECTION_DB_H_

// The collection's memory between runs: the binary database NoltINTV.db
// ("NOLT", the system index 20, then one big-endian CRC-32 per image held)
// and the text have list INTVHave.txt. Both set counters to exactly 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kDatabaseName[] = "NoltINTV.db";
inline constexpr char kHaveListName[] = "INTVHave.txt";
inline constexpr uint32_t kSystemIndex = 20;

// Where the database of the run was read from; empty when none was loaded.
struct DatabasePlace {
  std::string ReadFrom;
};

extern DatabasePlace g_database_place;

// Says on standard error that the database was read from one place and is
// written to `written_to`, a later one, when that is so: the old one stays
// there, and later runs read both.
void ReportDatabaseMoved(const std::string& written_to);

// The database records that match no entry of the run's table (written by
// a run with another table, a DAT or the compiled-in one), each once, in
// the order the database held them. They are written back after the
// table-ordered records, so that no run drops what another recorded.
struct KeptRecords {
  std::vector<uint32_t> crc;
};

extern KeptRecords g_kept_records;

// Loads the collection state at start: the database, or when that loads
// nothing, the have list. Prints "Found NoltINTV.db, Ignoring INTVHave.txt"
// unless quiet or exporting.
void LoadCollectionState();

// Reads NoltINTV.db at every place it may stand (ToolFilePlaces; the
// last-resort one only when no other holds one) and puts together what
// they record. Returns true when one was read (also when it
// held no record);
// false when nodb is given (with its notice unless quiet or exporting), when
// the file is missing, or its header is wrong.
bool LoadCollectionDatabase();

// Marks every entry that the database bytes `bytes` record and adds to
// g_kept_records, once each, the records that match no entry (a journal is
// read the same way after the database); returns false, marking and keeping
// nothing, when their header is wrong. LoadCollectionState empties the kept
// records first.
bool LoadDatabaseBytes(std::string_view bytes);

// Marks every entry that INTVHave.txt names, in table order. A missing file
// leaves every counter at 0 without a message.
void LoadHaveList();

// Marks every entry that the have-list text `text` names, in table order.
void LoadHaveListText(std::string_view text);

// Appends the database header ("NOLT" and the system index, big-endian).
void WriteDatabaseHeader(std::string& db);
// Appends one record: `crc` as a big-endian 32-bit number.
void WriteDatabaseRecord(std::string& db, uint32_t crc);
// Appends the records of g_kept_records, in their order.
void WriteKeptRecords(std::string& db);

#endif  // CATALOG_COLLECTION_DB_H_
