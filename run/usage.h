#ifndef RUN_USAGE_H_
#define RUN_USAGE_H_

// The banner and the usage screen.

#include "run/run_options.h"

inline constexpr char kToolName[] = "NoltINTV";

// The version as the banner shows it, "0.999.1 BETA".
const char* ToolVersionText();

// Prints the two banner lines on standard output when ShowVersion is on,
// else on standard error.
void PrintBanner(const RunOptions& options);

// Prints the banner and the usage screen (on standard error), waiting for
// one line on standard input half-way. A closed standard input does not
// hold it up.
void PrintUsage(const RunOptions& options);

// --help: the banner and the usage screen on standard output, without
// waiting for ENTER, and the lines of the "--" options.
void PrintHelp();

// --version: the banner's first line and the licence line, on standard
// output.
void PrintVersionInfo();

// The one line that opens a dry run's output, on standard output.
void PrintDryRunNotice();

#endif  // RUN_USAGE_H_
