#ifndef REPORTS_COLLECTION_LISTS_H_
#define REPORTS_COLLECTION_LISTS_H_

// The reports at the end of rename, move and list: INTVMiss.txt (what the
// collection lacks), INTVHave.txt (what it holds, together with the
// database NoltINTV.db) and the duplicates, on the console and appended to
// INTVDupes.txt. The missing list, the have list and the database replace
// their old versions only once they are complete.

inline constexpr char kMissingListName[] = "INTVMiss.txt";
inline constexpr char kDupesListName[] = "INTVDupes.txt";

// True unless the first group rule that entry `index` matches says its
// missing images do not count: such an entry is left out of the missing
// lists.
bool CountsAsMissing(int index);

// Writes INTVMiss.txt and prints the missing summary.
void WriteMissingList();

// Writes INTVHave.txt and the database, prints the have summary and the
// duplicates. Does nothing when no image is present.
void WriteHaveList();

#endif  // REPORTS_COLLECTION_LISTS_H_
