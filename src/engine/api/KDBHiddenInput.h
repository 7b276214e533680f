#pragma once
// A line typed at the terminal that must not show on the screen: a password.

#include <optional>
#include <string>
#include <string_view>

// Whether standard input is a terminal a person types at.
bool KDBInputIsTerminal();

// Prints prompt on standard error and reads one line from standard input (a terminal) with echo
// switched off; answers nullopt at the end of input. The terminal gets its echo back afterwards,
// also when the program is stopped by a signal while the line is being typed. Suspended (Ctrl+Z)
// at the prompt, the program leaves the echo on for the shell; continued, it switches the echo
// off again and shows the prompt anew.
std::optional<std::string> KDBReadHiddenLine(std::string_view prompt);
