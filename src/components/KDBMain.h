#pragma once
// KDBMain: the components through which a program reaches its database files: sessions, the
// database component, datasets over tables, and their BLOB streams.

#include "components/KDBDatabase.h"
#include "components/KDBDataSet.h"
#include "components/KDBPrompts.h"
#include "components/KDBSession.h"
#include "components/KDBTable.h"
