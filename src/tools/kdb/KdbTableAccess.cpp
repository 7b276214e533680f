/*
 * Parses the table commands' command lines and moves row values between a local cursor and
 * command-line texts or CSV cells. KdbParseTableArguments fills a TKdbTableArguments, whose filter
 * KdbActivateFilter then installs on the cursor. KdbNextRow and KdbReadCurrentRow turn the
 * cursor's read results into exceptions, so a failed read never looks like the end of the table.
 * Fields of the three BLOB types move through a stream that is opened and closed on the cursor
 * around each transfer; all other fields move through a TKDBVariant. KdbCheckRowOutcome raises the
 * error code the cursor kept after a row change.
 */
#include "tools/kdb/KdbTableAccess.h"

#include <stdexcept>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "csv/KdbCsvValues.h"

namespace {

bool IsBlobField(const TKDBFieldDef& field) {
  // CLOB and wide CLOB count here too: all three types go through a stream rather than through the
  // variant alone.
  return field.FBaseFieldType == bftBlob || field.FBaseFieldType == bftClob || field.FBaseFieldType == bftWideClob;
}

// The option's value after it; the error when it is missing.
bool TakeValue(std::span<const std::string_view> args, size_t& i, std::string& value, std::string& error) {
  // The option is the last argument when i + 1 equals args.size().
  if (i + 1 >= args.size()) {
    error = std::string(args[i]) + " needs a value";
    return false;
  }
  // Advancing i here makes the caller's loop skip the value.
  value = std::string(args[++i]);
  return true;
}

}  // namespace

std::optional<TKdbTableArguments> KdbParseTableArguments(std::span<const std::string_view> args,
                                                         const TKdbTableOptions& options, std::string& error) {
  TKdbTableArguments parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string value;
    // An option the command does not accept falls through to the "--" branch below and is reported
    // as unknown.
    if (arg == "--filter" && options.AcceptsFilter) {
      if (!TakeValue(args, i, value, error)) return std::nullopt;
      parsed.Filter = value;
    } else if (arg == "--ci" && options.AcceptsCase) {
      parsed.CaseInsensitive = true;
    } else if (arg == "--partial" && options.AcceptsCase) {
      parsed.PartialKey = true;
    } else if (arg == "--index" && options.AcceptsOrder) {
      if (!TakeValue(args, i, parsed.IndexName, error)) return std::nullopt;
    } else if (arg == "--plan" && options.AcceptsOrder) {
      parsed.Plan = true;
    } else if (arg.starts_with("--")) {
      error = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    } else if (parsed.Positionals.size() < options.Positionals) {
      parsed.Positionals.emplace_back(arg);
    } else if (const size_t equals = arg.find('='); options.AcceptsAssignments && equals != std::string_view::npos && equals > 0) {
      parsed.Assignments.emplace_back(std::string(arg.substr(0, equals)), std::string(arg.substr(equals + 1)));
    } else {
      error = "unexpected argument '" + std::string(arg) + "'";
      return std::nullopt;
    }
  }
  if (parsed.Positionals.size() < options.Positionals) {
    static constexpr const char* KNames[] = {"FILE", "TABLE", "CSVFILE"};
    // Names the first missing positional, with the index capped at 2. For example, with one
    // positional given out of two, index 1 gives "TABLE is missing".
    error = std::string(KNames[std::min<size_t>(parsed.Positionals.size(), 2)]) + " is missing";
    return std::nullopt;
  }
  if (options.AcceptsAssignments && parsed.Assignments.empty()) {
    error = "at least one NAME=VALUE is expected";
    return std::nullopt;
  }
  return parsed;
}

namespace {

void WriteBlob(TKDBLocalCursor& cursor, int32_t fieldNo, const std::string& bytes) {
  TKDBLocalBLOBStream* stream = cursor.InternalCreateBlobStream(true, false, fieldNo, bomWrite, false);
  if (!stream) throw EKDBException(KDBErrTableLockedOnRecordCount);
  // The stream is truncated first, so shorter new contents leave no tail of the old bytes.
  stream->SetSize(0);
  if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  cursor.InternalCloseBLOB(fieldNo);
}

// The contents of a BLOB field of the current row.
std::string ReadBlob(TKDBLocalCursor& cursor, int32_t fieldNo) {
  TKDBLocalBLOBStream* stream = cursor.InternalCreateBlobStream(false, false, fieldNo, bomRead, false);
  if (!stream) throw EKDBException(KDBErrTableLockedOnRecordCount);
  // The buffer is sized from the stream and read from position 0; nothing is read when the
  // contents are empty.
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  cursor.InternalCloseBLOB(fieldNo);
  return bytes;
}

}  // namespace

void KdbSetFieldFromText(TKDBLocalCursor& cursor, int32_t fieldNo, const std::string& text) {
  const TKDBFieldDef& field = *cursor.FVisibleFieldDefs.GetFieldDef(fieldNo);
  // A BLOB gets the text's bytes; a CLOB its characters, UTF-16 units in a wide one, as from a cell.
  if (field.FBaseFieldType == bftBlob) return WriteBlob(cursor, fieldNo, text);
  if (IsBlobField(field)) return KdbSetFieldFromCell(cursor, fieldNo, text);
  // The engine would cut a text too long for its field to the field's size.
  KdbCheckTextFits(text, field);
  TKDBVariant value;
  value.SetAsAnsiString(text);
  cursor.SetFieldValue(value, fieldNo);
}

void KdbSetFieldFromCell(TKDBLocalCursor& cursor, int32_t fieldNo, const TKdbCsvCell& cell) {
  const TKDBFieldDef& field = *cursor.FVisibleFieldDefs.GetFieldDef(fieldNo);
  TKDBVariant value;
  KdbCsvCellToValue(cell, field, value);
  if (!IsBlobField(field)) return cursor.SetFieldValue(value, fieldNo);
  // A NULL cell returns before any stream is opened, so the BLOB field is not written at all.
  if (value.IsNull()) return;
  // The converted value's bytes are written with their length taken from DataSize, so zero bytes
  // inside them are kept.
  WriteBlob(cursor, fieldNo, std::string(static_cast<const char*>(value.Data()), static_cast<size_t>(value.DataSize())));
}

std::vector<std::string> KdbFieldNames(const TKDBLocalCursor& cursor) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < cursor.FVisibleFieldDefs.GetCount(); ++i)
    names.push_back(cursor.FVisibleFieldDefs.GetFieldDef(i)->FName);
  return names;
}

std::vector<TKdbCsvCell> KdbRowCells(TKDBLocalCursor& cursor) {
  std::vector<TKdbCsvCell> cells;
  for (int32_t i = 0; i < cursor.FVisibleFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& field = *cursor.FVisibleFieldDefs.GetFieldDef(i);
    TKDBVariant value;
    cursor.GetFieldValue(value, i);
    // A BLOB's contents are bytes: zero bytes are part of them, and nothing ends them.
    if (IsBlobField(field) && !value.IsNull()) {
      const std::string bytes = ReadBlob(cursor, i);
      value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), field.FBaseFieldType, true);
    }
    cells.push_back(KdbValueToCsvCell(value, field));
  }
  return cells;
}

void KdbActivateFilter(TKDBLocalCursor& cursor, const TKdbTableArguments& arguments) {
  if (!arguments.Filter) return;
  TKDBExpression whole;
  // The text is first parsed as one whole condition. A text with parts left over is therefore
  // refused instead of being installed in part.
  whole.ParseForWholeFilter(&cursor, *arguments.Filter, arguments.CaseInsensitive, arguments.PartialKey);
  cursor.ActivateFilters(*arguments.Filter, arguments.CaseInsensitive, arguments.PartialKey);
}

bool KdbNextRow(TKDBLocalCursor& cursor) {
  const TKDBGetRecordResult result = cursor.GetRecordBuffer(grmNext);
  // grrEOF is the only result that ends a walk normally; any other result that is not grrOK
  // raises.
  if (result == grrEOF) return false;
  if (result != grrOK)
    throw std::runtime_error("the rows of table '" + cursor.TableName +
                             "' could not be read to the end: the table stayed locked by another program, or a "
                             "row could not be read; try again");
  return true;
}

void KdbReadCurrentRow(TKDBLocalCursor& cursor) {
  // grmCurrent rereads the row at the cursor's present position without moving the cursor.
  if (cursor.GetRecordBuffer(grmCurrent) != grrOK)
    throw std::runtime_error("a row of table '" + cursor.TableName +
                             "' could not be read again: another program changed or deleted it, or kept the table "
                             "locked; try again");
}

void KdbCheckRowOutcome(const TKDBLocalCursor& cursor) {
  // A zero code means the last insert, edit, post or delete succeeded.
  if (cursor.FErrorCode != 0) throw EKDBEngineError(cursor.FErrorCode, cursor.FErrorMessage);
}
