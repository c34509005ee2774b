#include "catalog/clrmamepro_reader.h"

#include <cstddef>

namespace {

enum class TokenKind { kValue, kOpen, kClose, kEnd };

// Splits the text into values and parentheses, counting lines.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // The next token; for kValue, `value` holds it (valid until the next
  // call). Returns false on a quoted value not closed on its line.
  bool Next(TokenKind& kind, std::string_view& value) {
    SkipBlanks();
    line_of_token_ = line_;
    if (at_ >= text_.size()) {
      kind = TokenKind::kEnd;
      return true;
    }
    const char c = text_[at_];
    if (c == '(' || c == ')') {
      ++at_;
      kind = c == '(' ? TokenKind::kOpen : TokenKind::kClose;
      return true;
    }
    kind = TokenKind::kValue;
    if (c == '"') return Quoted(value);
    const size_t start = at_;
    while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '(' &&
           text_[at_] != ')') {
      ++at_;
    }
    value = text_.substr(start, at_ - start);
    return true;
  }

  int line() const { return line_of_token_; }

 private:
  static bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
           c == '\v';
  }

  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  // A value in double quotes. Without a backslash it is a view of the text;
  // with one, a copy with the escapes undone.
  bool Quoted(std::string_view& value) {
    const size_t start = ++at_;
    bool escaped = false;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\n') return false;
      if (text_[at_] == '\\' && at_ + 1 < text_.size() &&
          text_[at_ + 1] != '\n') {
        escaped = true;
        ++at_;
      }
      ++at_;
    }
    if (at_ >= text_.size()) return false;
    value = text_.substr(start, at_ - start);
    ++at_;
    if (escaped) {
      unescaped_.clear();
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        unescaped_ += value[i];
      }
      value = unescaped_;
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
  int line_of_token_ = 1;
  std::string unescaped_;
};

}  // namespace

int ReadClrmamepro(std::string_view text, ClrmameproHandler& handler,
                   int& error_line, const char*& error_detail) {
  Tokenizer tokens(text);
  // Blocks open now, and the line where the outermost one opened.
  int depth = 0;
  int outer_line = 0;
  TokenKind kind;
  std::string_view value;
  // A key waits for its value or its '('. Kept as a copy: the next token
  // may replace the tokenizer's buffer.
  std::string key;
  bool have_key = false;
  int key_line = 0;
  auto fail = [&](int line, const char* detail) {
    error_line = line;
    error_detail = detail;
    return kClrmameproMalformed;
  };
  while (true) {
    if (!tokens.Next(kind, value))
      return fail(tokens.line(), kCmpUnclosedQuote);
    const int line = tokens.line();
    switch (kind) {
      case TokenKind::kValue:
        if (!have_key) {
          key.assign(value);
          have_key = true;
          key_line = line;
          break;
        }
        if (depth == 0) return fail(key_line, kCmpTopLevelField);
        if (!handler.Field(key, value, depth - 1, key_line)) {
          return kClrmameproStopped;
        }
        have_key = false;
        break;
      case TokenKind::kOpen:
        if (!have_key) return fail(line, kCmpNamelessBlock);
        if (depth == 0) outer_line = key_line;
        if (!handler.StartBlock(key, depth, key_line)) {
          return kClrmameproStopped;
        }
        have_key = false;
        ++depth;
        break;
      case TokenKind::kClose:
        if (have_key) return fail(key_line, kCmpMissingValue);
        if (depth == 0) return fail(line, kCmpStrayClose);
        --depth;
        if (!handler.EndBlock(depth, line)) return kClrmameproStopped;
        break;
      case TokenKind::kEnd:
        if (have_key) {
          return fail(key_line,
                      depth == 0 ? kCmpTopLevelField : kCmpMissingValue);
        }
        if (depth > 0) return fail(outer_line, kCmpUnclosedBlock);
        return kClrmameproOk;
    }
  }
}
