/*
 * Runs ReadClrmamepro against a handler that writes each callback into one string, so a single
 * comparison covers the order, nesting depth and line numbers of the events. A second handler
 * derived from it refuses fields, which shows that the reader stops at once.
 */
#include "catalog/clrmamepro_reader.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// Every event as text: "{name@depth:line", "key=value@depth:line", "}".
class Recorder : public ClrmameproHandler {
 public:
  bool StartBlock(std::string_view name, int depth, int line) override {
    events += "{" + std::string(name) + "@" + std::to_string(depth) + ":" +
              std::to_string(line) + " ";
    return true;
  }
  bool Field(std::string_view key, std::string_view value, int depth,
             int line) override {
    events += std::string(key) + "=" + std::string(value) + "@" +
              std::to_string(depth) + ":" + std::to_string(line) + " ";
    return true;
  }
  bool EndBlock(int depth, int) override {
    events += "}" + std::to_string(depth) + " ";
    return true;
  }
  std::string events;
};

TEST(ClrmameproReaderTest, BlocksFieldsAndValues) {
  Recorder recorder;
  int line = 0;
  const char* detail = nullptr;
  // The CR LF counts as one line and `z` directly after `)` still starts a new name. The quoted
  // `q\"\\` becomes `q"\`, and `a b\c` loses its backslash.
  ASSERT_EQ(kClrmameproOk,
            ReadClrmamepro("a (\r\n k \"v w\"\n b ( c d e(f g)) x\t\"\" )"
                           "z(\"q\\\"\\\\\" \"a b\\c\")",
                           recorder, line, detail));
  EXPECT_EQ(
      "{a@0:1 k=v w@0:2 {b@1:3 c=d@1:3 {e@2:3 f=g@2:3 }2 }1 x=@0:3 }0 "
      "{z@0:3 q\"\\=a bc@0:3 }0 ",
      recorder.events);
}

TEST(ClrmameproReaderTest, StopsWhenTheHandlerSaysSo) {
  // Blocks are still recorded, but Field returns false. Reading on would reach the unclosed `b (`
  // and give kClrmameproMalformed instead.
  class StopAtField : public Recorder {
    bool Field(std::string_view, std::string_view, int, int) override {
      return false;
    }
  } handler;
  int line = 0;
  const char* detail = nullptr;
  EXPECT_EQ(kClrmameproStopped,
            ReadClrmamepro("a ( k v ) b ( ", handler, line, detail));
  EXPECT_EQ("{a@0:1 ", handler.events);
}

}  // namespace
