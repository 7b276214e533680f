#pragma once
// Progress of a long piece of work on a database file, for whoever shows it to a person.

#include <cstdint>
#include <functional>

// Called after each piece of the work with how much is done so far and how much there is in
// all, in the unit the work names (bytes for a copy, pages for a password change).
using TKDBCopyProgress = std::function<void(int64_t done, int64_t total)>;
