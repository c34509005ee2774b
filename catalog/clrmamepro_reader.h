#ifndef CATALOG_CLRMAMEPRO_READER_H_
#define CATALOG_CLRMAMEPRO_READER_H_

// Reads the clrmamepro text form of a DAT: blocks of the form
// `word ( key value key value inner ( ... ) )`, one after the other. A value
// is a run of characters up to a blank or a parenthesis, or a text in double
// quotes in which `\` makes the next character plain. Nothing here knows what
// the blocks mean: the reader hands them to a handler as it meets them.

#include <string>
#include <string_view>

// What the reader hands over; every method returns true to go on, false to
// stop (ReadClrmamepro then returns kClrmameproStopped). Views are valid
// during the call only. `line` counts from 1.
class ClrmameproHandler {
 public:
  virtual ~ClrmameproHandler() = default;
  // `name (` opens a block; `depth` is 0 for one at the top level.
  virtual bool StartBlock(std::string_view name, int depth, int line) = 0;
  // `key value` inside the block opened last.
  virtual bool Field(std::string_view key, std::string_view value, int depth,
                     int line) = 0;
  virtual bool EndBlock(int depth, int line) = 0;
};

// Results of ReadClrmamepro.
inline constexpr int kClrmameproOk = 0;
inline constexpr int kClrmameproMalformed = -1;
inline constexpr int kClrmameproStopped = -2;

// The details of kClrmameproMalformed.
inline constexpr char kCmpUnclosedQuote[] =
    "quoted value not closed on its line";
inline constexpr char kCmpTopLevelField[] =
    "a block name and '(' expected at the top level";
inline constexpr char kCmpNamelessBlock[] = "'(' with no name before it";
inline constexpr char kCmpMissingValue[] = "a key with no value";
inline constexpr char kCmpStrayClose[] = "')' with no '(' open";
inline constexpr char kCmpUnclosedBlock[] =
    "block not closed at the end of the file";

// Reads `text` to its end. Returns kClrmameproOk, kClrmameproStopped, or
// kClrmameproMalformed with `error_line` and `error_detail` (one of the
// texts above) set.
int ReadClrmamepro(std::string_view text, ClrmameproHandler& handler,
                   int& error_line, const char*& error_detail);

#endif  // CATALOG_CLRMAMEPRO_READER_H_
