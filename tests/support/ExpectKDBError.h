#pragma once
// Checks that an action raises the engine's exception with the given native code and message.

#include <gtest/gtest.h>

#include <string>

#include "engine/base/KDBException.h"

template <typename Action>
void ExpectKDBError(Action action, int32_t code, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << code << ": " << message;
  } catch (const EKDBException& e) {
    EXPECT_EQ(e.NativeError(), code);
    EXPECT_EQ(e.what(), message);
  }
}
