/*
 * Prints the audit report in a fixed order: unbalanced names, long names if asked for, then the
 * names no grouping rule matches. RunAudit takes the switches from g_run_options and reads the
 * rules into g_info_config before FindGroup searches them.
 */
#include "config/audit.h"

#include <cstdio>
#include <cstring>

#include "catalog/known_table.h"
#include "config/info_config.h"
#include "run/run_options.h"

namespace {

// Names longer than this are listed by audit2.
constexpr size_t kLongNameLimit = 61;

}  // namespace

void CheckNameBalance(const char* name, const RunOptions& o) {
  int parens = 0;
  int brackets = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    char c = *p;
    if (c == '(') ++parens;
    // An opening character is counted before the echo and a closing one after it, so both are
    // printed: "A (b)" echoes "(b)".
    if (parens != 0 && o.AuditShowParens) std::putchar(c);
    if (c == ')') {
      --parens;
      if (o.AuditShowParens) std::putchar('\n');
    } else if (c == '[') {
      ++brackets;
    }
    if (brackets != 0 && o.AuditShowBrackets) std::putchar(c);
    if (c == ']') {
      --brackets;
      if (o.AuditShowBrackets) std::putchar('\n');
    }
  }
  if (parens != 0) std::printf("unmatched () %s\n", name);
  if (brackets != 0) std::printf("unmatched [] %s\n", name);
}

void RunAudit() {
  const RunOptions& o = g_run_options;
  for (int i = 0; i < KnownImageCount(); ++i)
    CheckNameBalance(DisplayName(i), o);
  if (o.AuditLongNames) {
    for (int i = 0; i < KnownImageCount(); ++i) {
      size_t length = std::strlen(DisplayName(i));
      if (length > kLongNameLimit) {
        std::printf("Long: [%02d] %s\n", static_cast<int>(length),
                    DisplayName(i));
      }
    }
  }
  std::printf("Unmatched listings in NoltInfo.cfg\n");
  ReadInfoConfig();
  // FindGroup stops at the first empty slot, so with slot 0 empty it would list every name as
  // unmatched.
  if (g_info_config.InfoGroupTable[0].Pattern.empty()) {
    std::printf("NoltInfo.cfg not found\n");
  } else {
    bool any = false;
    for (int i = 0; i < KnownImageCount(); ++i) {
      if (FindGroup(i) == -1) {
        std::printf("%s\n", DisplayName(i));
        any = true;
      }
    }
    if (!any) std::printf("[None found]\n");
  }
  std::printf(" \n");
}
