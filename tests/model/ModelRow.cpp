/*
 * Defines the model table's fields and indexes as text specs, compares two rows field by field,
 * and draws random rows. ModelRowDifference is the one comparison: operator== is true just when it
 * reports nothing, and each difference is written as the found value, then the expected one.
 * TModelRandom builds a row from smaller draws: words with Czech letters in several cases, a few
 * EANs, day numbers, and MEMO text and BLOB bytes with sizes near page edges. Each field is NULL
 * now and then, and every draw comes from the one generator, so a seed repeats the same rows.
 */
#include "ModelRow.h"

#include <sstream>

// Built once on the first call and kept static, so every call answers the same reference.
const std::vector<std::string>& ModelFields() {
  static const std::vector<std::string> fields = {
      "K:INTEGER",      "Id:AUTOINC",    "Code:VARCHAR(20)", "Name:VARCHAR(200)", "EAN:VARCHAR(60)", "DS:DATE",
      "EXDS:DATETIME",  "Qty:VARCHAR(40)", "N:INTEGER",      "Note:MEMO",         "Pic:BLOB"};
  return fields;
}

const std::vector<std::string>& ModelIndexes() {
  // ByName and ByNameCI cover the same column with and without ignoring case, and ByEAN_DS orders
  // by two columns; besides ById, only ByK and ByCode are unique, which is why refusals are
  // expected only for K and Code.
  static const std::vector<std::string> indexes = {"ByK:K:unique",      "ById:Id:unique",   "ByCode:Code:unique",
                                                   "ByName:Name",       "ByNameCI:Name:ci", "ByDSDesc:DS:desc",
                                                   "ByEAN_DS:EAN;DS"};
  return indexes;
}

// Equality is defined through the difference text, so the two can never disagree.
bool TModelRow::operator==(const TModelRow& other) const { return ModelRowDifference(*this, other).empty(); }

namespace {

std::string Shown(const std::string& text) {
  // Texts over 40 bytes are shown by their size and first 20 bytes, so a 60 000-byte BLOB does not
  // fill the message.
  if (text.size() <= 40) return "'" + text + "'";
  return std::to_string(text.size()) + " bytes beginning '" + text.substr(0, 20) + "'";
}

template <typename T>
std::string Shown(const std::optional<T>& value) {
  if (!value) return "NULL";
  // A DATETIME is shown as its Date and Time numbers joined by "/", and the comparison below uses
  // this text, so two moments are equal just when both parts are.
  if constexpr (std::is_same_v<T, TKDBDateTime>) return std::to_string(value->Date) + "/" + std::to_string(value->Time);
  else return std::to_string(*value);
}

// The index of the first byte where two texts differ.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // Stops at the shorter length, so when one text is a prefix of the other the answer is the
  // prefix's length.
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return " (first difference at byte " + std::to_string(at) + ")";
}

}  // namespace

std::string ModelRowDifference(const TModelRow& expected, const TModelRow& found) {
  std::ostringstream out;
  auto text = [&out](const char* name, const std::string& a, const std::string& b) {
    // The first difference is added only when the expected text is over 40 bytes, where Shown
    // gives just a prefix.
    if (a != b) out << name << " " << Shown(b) << " instead of " << Shown(a) << (a.size() > 40 ? FirstDifference(a, b) : "") << "; ";
  };
  auto optional = [&out](const char* name, const auto& a, const auto& b) {
    // Both NULL counts as the same and one NULL as a difference; otherwise the shown texts decide.
    const bool same = a.has_value() == b.has_value() && (!a || Shown(a) == Shown(b));
    if (!same) out << name << " " << Shown(b) << " instead of " << Shown(a) << "; ";
  };
  if (expected.K != found.K) out << "K " << found.K << " instead of " << expected.K << "; ";
  if (expected.Id != found.Id) out << "Id " << found.Id << " instead of " << expected.Id << "; ";
  text("Code", expected.Code, found.Code);
  text("Name", expected.Name, found.Name);
  text("EAN", expected.EAN, found.EAN);
  optional("DS", expected.DS, found.DS);
  optional("EXDS", expected.EXDS, found.EXDS);
  text("Qty", expected.Qty, found.Qty);
  optional("N", expected.N, found.N);
  text("Note", expected.Note, found.Note);
  text("Pic", expected.Pic, found.Pic);
  return out.str();
}

TModelRow TModelRandom::Row(int32_t key, const std::string& code) {
  TModelRow row;
  row.K = key;
  row.Code = code;
  row.Name = Text();
  row.EAN = Ean();
  row.DS = Day();
  // EXDS draws its own day, with a fixed fallback when Day gives NULL, and a time of whole seconds
  // times 1000, from 0 to 86 399 000.
  if (!OneIn(6)) row.EXDS = TKDBDateTime{Day().value_or(739000), Number(0, 86399) * 1000};
  // Qty is "" (NULL) one time in eight; otherwise it is a number from 1 to 500, with " ks"
  // appended half the time.
  row.Qty = OneIn(8) ? "" : std::to_string(Number(1, 500)) + (OneIn(2) ? " ks" : "");
  if (!OneIn(8)) row.N = Number(-50, 50);
  row.Note = MemoText();
  row.Pic = BlobBytes();
  return row;
}

std::string TModelRandom::Text() {
  static const std::vector<std::string> words = {"čaj",   "Čaj",   "ČAJ",   "caj",   "kočka", "Kočka", "žába", "Žába",
                                                 "řepa",  "šíp",   "chata", "hrad",  "a",     "á",     "Z",    "Jogurt bílý Danone 150g"};
  // One text in ten is NULL; otherwise it is one to three words joined by spaces, drawn with
  // repetition.
  if (OneIn(10)) return "";
  std::string text = words[static_cast<size_t>(Number(0, static_cast<int>(words.size()) - 1))];
  for (int more = Number(0, 2); more > 0; --more) text += " " + words[static_cast<size_t>(Number(0, static_cast<int>(words.size()) - 1))];
  return text;
}

std::string TModelRandom::Ean() {
  static const std::vector<std::string> eans = {"8594001021499", "8594001021500", "4006381333931", "0000000000017"};
  return OneIn(10) ? "" : eans[static_cast<size_t>(Number(0, static_cast<int>(eans.size()) - 1))];
}

std::optional<int32_t> TModelRandom::Day() {
  if (OneIn(8)) return std::nullopt;
  // Around 2026, with a few far dates.
  return OneIn(10) ? Number(600000, 800000) : Number(739500, 740200);
}

size_t TModelRandom::BlobSize() {
  // Page 4096: a value is small up to about 4 000 stored bytes; large ones of one, two, three pages.
  static const std::vector<std::pair<int, int>> ranges = {{1, 200},       {3980, 4100},   {8040, 8120},
                                                          {12100, 12300}, {16250, 16450}, {60000, 70000}};
  // A range is picked uniformly first, then a size within it, so each range is equally likely
  // whatever its width.
  const auto& [from, to] = ranges[static_cast<size_t>(Number(0, static_cast<int>(ranges.size()) - 1))];
  return static_cast<size_t>(Number(from, to));
}

std::string TModelRandom::BlobBytes() {
  if (OneIn(4)) return "";
  std::string bytes(BlobSize(), '\0');
  // Random bytes, zero bytes among them, that no compression makes smaller.
  for (char& byte : bytes) byte = static_cast<char>(Number(0, 255));
  return bytes;
}

std::string TModelRandom::MemoText() {
  if (OneIn(4)) return "";
  const size_t size = BlobSize();
  std::string text;
  while (text.size() < size) text += Text() + (OneIn(5) ? "\n" : " ") + std::to_string(Number(0, 99999));
  // Never cut inside a UTF-8 sequence.
  size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  // An empty result becomes "x", because "" would mean NULL, which the early return already
  // covers.
  return text.empty() ? "x" : text;
}
