#pragma once
// The progress of a long piece of work on a file, as one line that rewrites itself on the
// terminal.

#include <iosfwd>
#include <string_view>

#include "engine/disk/KDBDatabaseCopy.h"

// Writes "\r42 % <done> (3 of 7 MiB)" to err at each call; the caller clears the line when the
// work is over (or ends it with a newline when it failed).
TKDBCopyProgress KdbProgressLine(std::ostream& err, std::string_view done);
