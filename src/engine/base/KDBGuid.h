#pragma once
// Random identifiers in the standard text form of a GUID with braces, upper-case hexadecimal:
// "{8-4-4-4-12}", version 4.

#include <string>

std::string KDBNewGuidText();
