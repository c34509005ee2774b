#ifndef RUN_RUN_STATUS_H_
#define RUN_RUN_STATUS_H_

// How a run ends. A run that could not do something it was asked to (a move
// the file system refused, a file it could not write) says so in one line
// where it happens, goes on with the rest, and ends with kRunFailedStatus so
// that a script can tell.

// The exit status of a run that finished but failed somewhere.
inline constexpr int kRunFailedStatus = 1;

struct RunFailures {
  int count = 0;
};

extern RunFailures g_run_failures;

// Records one failure that the caller has already said.
inline void NoteRunFailure(RunFailures& failures = g_run_failures) {
  ++failures.count;
}

// 0 when nothing failed, kRunFailedStatus otherwise.
inline int RunEndStatus(const RunFailures& failures = g_run_failures) {
  return failures.count == 0 ? 0 : kRunFailedStatus;
}

#endif  // RUN_RUN_STATUS_H_
