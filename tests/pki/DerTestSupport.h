// Helpers of the DER tests: hex in and out of blobs, and a small INTEGER object for the
// object-level readers and writers.
#pragma once

#include "pki/ASN1Primitive.h"
#include "pki/DerBlob.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace dertest {

// Decodes the hex through testsupport::FromHex and copies the characters into bytes, so tests can
// give inputs and expected data as hex text.
inline std::vector<uint8_t> Bytes(const std::string& hex) {
  const std::string raw = testsupport::FromHex(hex);
  return {raw.begin(), raw.end()};
}

// Views the len bytes as characters and hex-encodes them; the overloads below send every byte
// container here, so results compare as hex strings.
inline std::string Hex(const uint8_t* data, size_t len) {
  return testsupport::ToHex(std::string(reinterpret_cast<const char*>(data), len));
}
inline std::string Hex(const pki::TDerBlob& blob) { return Hex(blob.Data(), blob.Len()); }
inline std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }
inline std::string Hex(const foundation::TSecureBytes& bytes) { return Hex(bytes.data(), bytes.size()); }

// The size is narrowed to int32_t, the length type DerBlobFromBytes takes; an empty hex passes
// length zero.
inline pki::TDerBlob Blob(const std::string& hex) {
  const std::vector<uint8_t> bytes = Bytes(hex);
  return pki::DerBlobFromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// An INTEGER as an object.
class TTestInteger : public pki::TASN1Primitive {
 public:
  TTestInteger() = default;
  explicit TTestInteger(int32_t value) : Value(value) {}
  static std::unique_ptr<pki::TASN1Primitive> Create() { return std::make_unique<TTestInteger>(); }

  // Reads one INTEGER at Pos through DerReadInteger into Value; Encode writes Value back, so a
  // decoded object round-trips.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    return pki::DerReadInteger(Data, Len, Pos, Value);
  }
  pki::TDerBlob Encode() const override { return pki::DerEncodeInteger(Value); }

  int32_t Value = 0;
};

}  // namespace dertest
