#pragma once
// A text of the data as a terminal, a printer or the screen is to get it: its control
// characters (C0, DEL, and C1 as UTF-8 writes them) escaped as \n, \r, \t, \x1b and \u009b, so
// that no value moves the cursor, rings the bell, starts a line or sends a command. Anything
// else, invalid UTF-8 among it, stays as it is. Only what is shown is escaped: the value itself
// stays as it was typed.

#include <string>
#include <string_view>

std::string ShownText(std::string_view text);
