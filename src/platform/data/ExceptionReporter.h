#pragma once
// The application's standard handling of an error that must not stop the work in progress,
// such as a failing OnFilterRecord handler while records are fetched: the error is reported and
// the work goes on. A program with a user interface puts in force a reporter that shows the
// error; without one, the error's text goes to standard error.

// Called inside a catch block; reports the error being handled and returns.
using TExceptionReporter = void (*)();

// Puts reporter in force for the whole process (null: standard error) and returns the one
// that was.
TExceptionReporter SetExceptionReporter(TExceptionReporter reporter);

// Inside a catch block: reports the error being handled through the reporter in force.
void ReportException();
