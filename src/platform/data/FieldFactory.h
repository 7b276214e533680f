#pragma once
// The field class that serves each field type.

#include <memory>

#include "platform/data/FieldType.h"

class TField;

// A new field of the type with the size (for the types that carry one); null for a type the
// framework has no field class for.
std::unique_ptr<TField> CreateFieldOfType(TFieldType dataType, int size);
