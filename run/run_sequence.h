#ifndef RUN_RUN_SEQUENCE_H_
#define RUN_RUN_SEQUENCE_H_

// One run of the tool, from the arguments to the return to the start
// folder.

#include <string>
#include <vector>

// Runs the tool with `args` (the program's own name excluded). Returns the
// exit status: 0, kRunFailedStatus when something it was asked to do failed
// (and was said), or kUsageErrorStatus when the command line cannot be used.
int RunNoltIntv(const std::vector<std::string>& args);

#endif  // RUN_RUN_SEQUENCE_H_
