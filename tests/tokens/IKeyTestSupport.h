// What the iKey tests share besides the simulator: wide texts as std::string, and the
// serial number of a text as simtoken prints it.
#pragma once

#include "foundation/gui/QtText.h"
#include "tokens/IKeyAPI.h"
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

// What a process killed while the user PIN was verified leaves behind: the token of
// this serial number still verified, no context of ours open on it.
inline void LeaveUserVerified(const std::string& serial, const std::string& pin = "1234") {
  uint32_t context = 0;
  ASSERT_EQ(tokens::ikey_CreateContext(&context, tokens::kIKeyContextFlags, tokens::kIKeyApiVersion), 0);
  ASSERT_EQ(tokens::ikey_OpenDevice(context, tokens::kIKeyOpenBySerial, Serial(serial).data()), 0);
  int32_t status = -1;
  tokens::VerifyUserPin(pin, context, status);
  EXPECT_EQ(status, 0);
  tokens::ikey_DeleteContext(context);  // no reset, no close: as the kill left it
}

}  // namespace ikeytest
