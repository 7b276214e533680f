#pragma once
// What a call raised, for checking that it fails with the engine's error:
//   EXPECT_EQ(KDBRaisedBy([&] { ... }), (TKDBRaised{30016, "Value is Null - Native error: 30016"}));
//   EXPECT_EQ(KDBRaisedBy([&] { ... }).Code, 30016);
//   EXPECT_THAT(KDBRaisedBy([&] { ... }), IsKDBErrorContaining(30016, "is Null"));

#include <gmock/gmock.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/base/KDBException.h"

// The native error code and message of the EKDBException a call raised; code 0 and no message
// when it raised none.
struct TKDBRaised {
  int32_t Code = 0;
  std::string Message;

  bool operator==(const TKDBRaised&) const = default;
};

inline void PrintTo(const TKDBRaised& raised, std::ostream* out) {
  if (raised.Code == 0 && raised.Message.empty()) *out << "nothing raised";
  else *out << raised.Code << " \"" << raised.Message << "\"";
}

template <typename TCall>
TKDBRaised KDBRaisedBy(TCall&& call) {
  try {
    call();
  } catch (const EKDBException& error) {
    return {error.NativeError(), error.what()};
  }
  return {};
}

MATCHER_P2(IsKDBErrorContaining, code, part, "") {
  return arg.Code == code && arg.Message.find(part) != std::string::npos;
}
