#ifndef CONFIG_AUDIT_H_
#define CONFIG_AUDIT_H_

// The audit modes: checks the known-image names and the grouping rules of
// NoltInfo.cfg against each other, on standard output.

#include "run/run_options.h"

// Checks one name's parentheses and brackets: echoes its parenthesised parts
// with audit3 and its bracketed parts with audit4, one per line, and prints
// "unmatched () NAME" or "unmatched [] NAME" when a count does not return to
// zero.
void CheckNameBalance(const char* name, const RunOptions& options);

// Reports unbalanced names (and, with audit3 and audit4, echoes their
// parenthesised and bracketed parts), long names with audit2, and the names
// that no rule matches.
void RunAudit();

#endif  // CONFIG_AUDIT_H_
