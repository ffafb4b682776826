// What the iKey tests share besides the simulator: wide texts as std::string, and the
// serial number of a text as simtoken prints it.
#pragma once

#include "foundation/gui/QtText.h"
#include "tokens/IKeyUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace ikeytest {

inline std::string Narrow(const WideString& text) {
  return foundation::ToQString(text).toStdString();
}

inline tokens::TIKeySerial Serial(const std::string& text) {
  tokens::TIKeySerial serial{};
  EXPECT_TRUE(tokens::IKeySerialFromText(text, serial)) << text;
  return serial;
}

}  // namespace ikeytest
