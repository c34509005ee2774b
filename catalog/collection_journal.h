#ifndef CATALOG_COLLECTION_JOURNAL_H_
#define CATALOG_COLLECTION_JOURNAL_H_

// NoltINTV.db-journal: what a rename, move or list run has identified so
// far, kept where the database is written, so that the next run catches up
// when this one is killed before its lists and database are written. It
// holds what the database holds ("NOLT", the system index, then one
// big-endian CRC-32 per image, the table's value of the entry), each write
// whole records: rename and move write each record before the image moves;
// list, which moves nothing, gathers them into writes of a few KiB and
// writes the rest before the lists. A record cut short at its end is
// ignored. A run that ends
// normally removes it once the lists and the database are in place.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

inline constexpr char kJournalName[] = "NoltINTV.db-journal";

struct CollectionJournal {
  // The journal this run appends to, once the first image was identified.
  AppendFile file;
  std::string path;
  bool open = false;
  // No place took it: the run goes on without one.
  bool failed = false;
  // Records not yet written (list only).
  std::string pending;
  // The journals found at the start, to be removed at the end.
  std::vector<std::string> found;
  // The places where something other than a journal stands, said once.
  std::vector<std::string> refused;
};

extern CollectionJournal g_collection_journal;

// Marks every entry the journal bytes `bytes` record, as the database's
// loader does. Returns the count of entries that were not marked before,
// or -1, marking nothing, when the header is wrong.
int LoadJournalBytes(std::string_view bytes);

// The length of the whole records at the start of journal bytes of
// `length` bytes with a good header.
uint64_t WholeJournalLength(uint64_t length);

// Reads every journal at the places of the database (at most
// kMaxToolFileBytes of each, never through a link) and adds its entries to
// the collection state. When that adds N > 0 images, prints "Found
// NoltINTV.db-journal: N images of an interrupted run recorded" ("of a run
// whose lists could not be written" for a journal such a run left) unless
// quiet. Anything in a journal's place that is not one (a link, a folder, a
// device, a file with another start) is said in one line and left alone.
// Also with --dry-run. With --fresh none is read; those that are journals
// are only noted, to be removed at the end.
void LoadCollectionJournal(CollectionJournal& journal);

// Appends the record of entry `index`, opening the journal at the first
// place of the database that takes it: at once, in one write, except in
// list (see above). Nothing with --dry-run.
void JournalIdentified(CollectionJournal& journal, int index);

// Writes the records that list holds back; called before the lists.
void FlushCollectionJournal(CollectionJournal& journal);

// Closes the journal and marks it, and every journal read at the start, as
// left by a run whose lists could not be written: called instead of
// RemoveCollectionJournal then. Nothing with --dry-run.
void KeepCollectionJournal(CollectionJournal& journal);

// Closes the journal and removes it and every journal read at the start:
// called once the lists and the database are written. Nothing with
// --dry-run.
void RemoveCollectionJournal(CollectionJournal& journal);

#endif  // CATALOG_COLLECTION_JOURNAL_H_
