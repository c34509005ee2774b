#ifndef PLATFORM_INTERRUPTS_H_
#define PLATFORM_INTERRUPTS_H_

// A run that the user stops (Ctrl+C, a terminal that goes away, a polite
// kill; on Windows Ctrl+C, Ctrl+Break and closing the console) ends as a
// complete run ends: the walk stops between two files and the lists and the
// database are written from what was counted. The handler only notes the
// request; the tool asks between files whether one came.

// Starts noting interruptions. A signal that the run was started with
// ignored (a job started with nohup, say) stays ignored.
void WatchInterruptions();

// Nonzero once the run was asked to stop: the signal number on POSIX, the
// console event plus one on Windows; 0 while no request came.
int InterruptionSignal();

// InterruptionSignal for the run's last look, just before it ends: from
// here on no request is noted any more, and one that arrives while this
// looks still counts (on POSIX the signals are blocked first, and one that
// is pending then is taken as the request), so that none is lost between
// the last look and the end of the process.
int FinalInterruptionSignal();

// What the handler does with a request, callable from a test: the first
// request is noted; a later one ends the process at once, as the signal
// would. Only async-signal-safe work is done.
void NoteInterruption(int signal_number);

// For tests: forgets a request noted by NoteInterruption.
void ForgetInterruption();

// The name of the request InterruptionSignal returned ("SIGINT", "Ctrl+C"),
// for the line that tells the user.
const char* InterruptionName(int signal_number);

// Ends the process as the noted request would have ended it without a
// handler, after flushing the standard streams: on POSIX the default action
// of the signal is restored and the signal raised again, so that a shell
// sees the interruption. Does not return.
[[noreturn]] void EndAsInterrupted(int signal_number);

#endif  // PLATFORM_INTERRUPTS_H_
