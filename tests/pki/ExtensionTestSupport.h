// Helpers of the extension, policy and attribute tests: hex built independently of the
// library's writer, and values read whole by the class the OID table registers.
#pragma once

#include "pki/ASN1Primitive.h"
#include "pki/CertExtension.h"
#include "pki/OidTable.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace exttest {

using namespace pki;

// The hex of an element of definite length: Tag, the length, the content (in hex).
inline std::string Tlv(int Tag, const std::string& ContentHex) {
  const std::string content = testsupport::FromHex(ContentHex);
  const size_t n = content.size();
  std::string header(1, static_cast<char>(Tag));
  if (n >= 256)
    header += {'\x82', static_cast<char>(n >> 8)};
  else if (n >= 128)
    header += '\x81';
  header += static_cast<char>(n & 0xFF);
  return testsupport::ToHex(header + content);
}

// The hex of an OBJECT IDENTIFIER given in dotted form.
inline std::string Oid(const std::string& Dotted) {
  std::vector<uint32_t> arcs;
  size_t start = 0;
  while (start <= Dotted.size()) {
    const size_t dot = Dotted.find('.', start);
    arcs.push_back(static_cast<uint32_t>(std::stoul(Dotted.substr(start, dot - start))));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::string content(1, static_cast<char>(arcs[0] * 40 + arcs[1]));
  for (size_t i = 2; i < arcs.size(); ++i) {
    std::string groups(1, static_cast<char>(arcs[i] & 0x7F));
    for (uint32_t v = arcs[i] >> 7; v != 0; v >>= 7)
      groups.insert(groups.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    content += groups;
  }
  return Tlv(0x06, testsupport::ToHex(content));
}

// A new object of the class the registry holds for the OID (dotted), as a T.
template <class T = TsmIdentifiedObject>
std::unique_ptr<T> CreateRegistered(const std::string& Dotted) {
  const std::vector<uint8_t> der = dertest::Bytes(Oid(Dotted));
  int32_t pos = 0;
  uint16_t index = OidUnknown;
  if (!DerReadOidIndex(der.data(), static_cast<int32_t>(der.size()), pos, index) || index == OidUnknown) return nullptr;
  return CreateObjectAs<T>(ClassOfOidIndex(index));
}

// Decodes the hex whole into Obj: True only when Decode succeeds and ends at the end.
inline bool DecodeWhole(TASN1Primitive& Obj, const std::vector<uint8_t>& Der) {
  int32_t pos = 0;
  return Obj.Decode(Der.data(), static_cast<int32_t>(Der.size()), pos) && pos == static_cast<int32_t>(Der.size());
}

// A value of the class registered for the OID read whole from the hex; null when it
// does not read.
template <class T = TsmIdentifiedObject>
std::unique_ptr<T> ReadValue(const std::string& Dotted, const std::string& Hex) {
  std::unique_ptr<T> obj = CreateRegistered<T>(Dotted);
  EXPECT_NE(obj, nullptr) << Dotted << " has no class";
  if (obj == nullptr || !DecodeWhole(*obj, dertest::Bytes(Hex))) return nullptr;
  return obj;
}

// One row of a value table: the value of the class registered for oid, read whole
// from hex, must read (ok) and write back as written (empty: exactly as read).
struct ValueCase {
  const char* what;
  const char* oid;
  std::string hex;
  bool ok;
  std::string written = {};
};

inline void CheckCases(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    const auto value = ReadValue(c.oid, c.hex);
    ASSERT_EQ(value != nullptr, c.ok) << c.what;
    if (value == nullptr) continue;
    EXPECT_EQ(dertest::Hex(value->Encode()),
              dertest::Hex(dertest::Bytes(c.written.empty() ? c.hex : c.written)))
        << c.what;
  }
}

}  // namespace exttest
