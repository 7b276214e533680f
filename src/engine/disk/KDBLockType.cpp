#include "engine/disk/KDBLockType.h"

namespace {

// Rows: the type another session holds; columns: the type requested.
constexpr bool KDBCompatible[KDBLockTypeCount][KDBLockTypeCount] = {
    //  IS     S      SIRW   XIRW   RW     U      X
    {true, true, true, true, true, true, false},          // ltIS
    {true, true, true, true, false, true, false},         // ltS
    {true, true, true, false, true, true, false},         // ltSIRW
    {true, true, false, false, false, true, false},       // ltXIRW
    {true, false, true, false, false, true, false},       // ltRW
    {true, true, true, true, true, true, false},          // ltU
    {false, false, false, false, false, false, false},    // ltX
};

}  // namespace

bool KDBLockTypesCompatible(TKDBLockType held, TKDBLockType requested) { return KDBCompatible[held][requested]; }
