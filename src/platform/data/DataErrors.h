#pragma once
// The data-access framework's own errors: the silent abort, the texts of the dataset's
// database errors, and the routine that raises them.

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/data/DBError.h"

// Ends the current operation without an error message (a handler that refuses a post, a
// data action of daAbort). Not a database error: catch sites that report errors let it pass.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();

// Message texts; each %s takes the next argument.
inline constexpr std::string_view SFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view SNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view SFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr std::string_view SRecordNotFound = "Record not found";
inline constexpr std::string_view SInvalidBookmark = "Invalid bookmark";
inline constexpr std::string_view SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr std::string_view SFieldIndexError = "Field index out of range";
inline constexpr std::string_view SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr std::string_view SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr std::string_view SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr std::string_view SInvalidGuidValue = "'%s' is not a valid GUID value for field '%s'";
inline constexpr std::string_view SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view SKeyCountMismatch = "Number of key fields (%s) differs from number of key values (%s)";
inline constexpr std::string_view SNoFilterEvaluator = "Filter '%s' cannot be applied: no filter evaluator is installed";
inline constexpr std::string_view SNotBlobField = "Field '%s' is not a BLOB field";

// The text with each %s replaced by the next argument (a missing argument leaves %s).
std::string FormatDataError(std::string_view text, std::initializer_list<std::string_view> args = {});

[[noreturn]] void DatabaseError(std::string_view text, std::initializer_list<std::string_view> args = {});
