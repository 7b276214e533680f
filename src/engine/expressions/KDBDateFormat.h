#pragma once
// Date formats of TODATE and TOSTRING: a format text such as DD.MM.YYYY or HH24:NN is cut
// into keyword tokens and literal text, then used to write a date-time as text or to read one
// back from text by position.
//
// Keywords (case-insensitive; the longest one wins: MONTH is one keyword, not MON + TH):
// YYYY YY YEAR Q MONTH MON MM M RM DDD DD DAY DY DW D HH12 HH24 HH H12 H24 H NN N SS S AMPM.
// Text in apostrophes or double quotes is literal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBTypes.h"
#include "platform/locale/DateTime.h"

enum TDateFormatType : uint8_t {
  dfYYYY,
  dfYY,
  dfYEAR,
  dfQ,
  dfMONTH,
  dfMON,
  dfMM,
  dfM,
  dfRM,
  dfDDD,
  dfDD,
  dfDAY,
  dfDY,
  dfDW,
  dfD,
  dfHH12,
  dfHH24,
  dfHH,
  dfH12,
  dfH24,
  dfH,
  dfNN,
  dfN,
  dfSS,
  dfS,
  dfAMPM,
  dfText,
};

struct TDateFormatToken {
  TDateFormatType TokenType = dfText;
  std::string Text;  // the format's own text of the token
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view dateFormat);

  // Reads Text position by position in token order. Numbers that are not numbers and
  // impossible dates raise EConvertError; an AM/PM place holding something else raises 30129.
  TDateTime ToDate(std::string_view text) const;
  // Raises EConvertError for a value outside the years 1 to 9999.
  std::string ToString(TDateTime dateTime) const;
  int32_t GetStringMaxSize() const;
  // aftTime with only time parts, aftDate with only date parts, aftDateTime otherwise.
  TKDBAdvancedFieldType GetDataType() const;
  // One line per token: "1 <dfDD> = 'DD'", "2 <dfText> = '.'", each ended by CR LF.
  std::string DebugGetTotenList() const;

  const std::vector<TDateFormatToken>& Tokens() const { return FDateFormat; }
  const std::string& FormatText() const { return FFormatText; }

 private:
  std::string FFormatText;
  std::vector<TDateFormatToken> FDateFormat;
};
