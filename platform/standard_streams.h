// The standard streams a program is started with. A launcher may start a
// program with one of them closed; its number then goes to the first file or
// connection the program opens (the display's, say), and what the program
// prints, or reads, would use that instead.
#pragma once

namespace platform {

// Puts /dev/null at each standard stream (input, output, error) that is not
// open. Called first thing in a program, before anything else is opened.
void OpenClosedStandardStreams();

// A write to an output whose reader has gone (a pipe closed at its other end)
// fails instead of ending the program with SIGPIPE, so that a console program
// runs to its end whether or not anyone still reads what it prints. Programs
// started from here get the default action back.
void KeepRunningWhenOutputReaderHasGone();

}  // namespace platform
