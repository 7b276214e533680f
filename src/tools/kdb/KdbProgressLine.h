#pragma once
// The progress of a long piece of work on a file, as one line that rewrites itself on the
// terminal.

#include <functional>
#include <iosfwd>
#include <string_view>

#include "engine/disk/KDBDatabaseCopy.h"

// What the work counts: bytes are shown in MiB.
enum class TKdbProgressUnit { Bytes, Pages };

// Writes "\r42 % <done> (3 of 7 MiB)" (or "(120 of 285 pages)") to err at each call; the caller
// clears the line when the work is over, or ends it with a newline when the work failed.
TKDBCopyProgress KdbProgressLine(std::ostream& err, std::string_view done, TKdbProgressUnit unit);

// Runs work with the progress line when the standard error is a terminal (with no progress
// otherwise): the line goes when the work is done, and stays above the error when it fails.
void KdbWithProgressLine(std::ostream& err, std::string_view done, TKdbProgressUnit unit,
                         const std::function<void(const TKDBCopyProgress& progress)>& work);
