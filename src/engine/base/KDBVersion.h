#pragma once

// The engine's version: the number written into every database header, and its text form
// (two decimals, a point, one trailing blank) reported by the components as CurrentVersion.
inline constexpr double KDBEngineVersion = 6.05;
inline constexpr const char* KDBEngineVersionText = "6.05 ";
