// Small classes of the object model for its own tests, standing in for the families
// that build on it, and a counter of ParseFailed calls. The tests register them under
// OIDs of the table with TOidClassOverride.
#pragma once

#include "pki/Algorithm.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/IdentifiedObject.h"
#include "pki/PublicKeyAlgorithm.h"

#include <cstdint>
#include <vector>

namespace objtest {

using namespace pki;

// Counts ParseFailed calls while it lives.
class ParseFailedCounter {
 public:
  ParseFailedCounter() : previous_(SetParseFailedHook([] { ++count_; })) { count_ = 0; }
  ~ParseFailedCounter() { SetParseFailedHook(previous_); }
  int Count() const { return count_; }

 private:
  static inline int count_ = 0;
  TParseFailedHook previous_;
};

// Reads one element whole (header and content) at Pos; definite length only.
inline bool ReadRawElement(const uint8_t* Data, int32_t Len, int32_t& Pos, std::vector<uint8_t>& Element) {
  int32_t cls;
  uint32_t tag;
  int32_t length;
  uint8_t constructed;
  const int32_t header = DerReadHeader(Data, Len, Pos, cls, tag, length, constructed);
  if (header < 1 || length < 0 || length > Len - Pos - header) return false;
  Element.assign(Data + Pos, Data + Pos + header + length);
  Pos += header + length;
  return true;
}

// An identified object of OID index I whose value is one element kept as it stands.
// Counts its live instances.
template <uint16_t I>
class TtRaw : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  TtRaw() { ++Live; }
  explicit TtRaw(std::vector<uint8_t> value) : Value(std::move(value)) { ++Live; }
  ~TtRaw() override { --Live; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    return ReadRawElement(Data, Len, Pos, Value);
  }
  TDerBlob Encode() const override { return DerBlobFromBytes(Value.data(), static_cast<int32_t>(Value.size())); }

  std::vector<uint8_t> Value;
  static inline int Live = 0;
};
template <uint16_t I>
inline constexpr TClass TtRaw<I>::Class = DescribeClass<TtRaw<I>, TsmIdentifiedObject>("TtRaw", {.OidIndex = I});

// An object whose encoding does not decode again: it writes NULL and reads nothing.
class TtUndecodable : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TtUndecodable() { ++Live; }
  ~TtUndecodable() override { --Live; }
  bool Decode(const uint8_t*, int32_t, int32_t&) override { return false; }
  TDerBlob Encode() const override { return DerEncodeNull(); }
  static inline int Live = 0;
};
inline constexpr TClass TtUndecodable::Class =
    DescribeClass<TtUndecodable, TsmIdentifiedObject>("TtUndecodable", {.OidIndex = 135});

// An attribute whose value is one element kept as it stands.
class TtTestAttribute : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    return ReadRawElement(Data, Len, Pos, Value);
  }
  TDerBlob Encode() const override { return DerBlobFromBytes(Value.data(), static_cast<int32_t>(Value.size())); }
  std::vector<uint8_t> Value;
};
inline constexpr TClass TtTestAttribute::Class =
    DescribeClass<TtTestAttribute, TsmIdentifiedAttribute>("TtTestAttribute", {.OidIndex = 203});

// A public key with the parameters rule of RSA (absent or NULL) and every mode from 1
// to 6; it records what SetPublicKey receives.
class TaTestRSA : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    NullParams = DerReadNull(Data, Len, Pos);
    return NullParams;
  }
  TDerBlob Encode() const override { return NullParams ? DerEncodeNull() : TDerBlob(); }
  bool SetPublicKey(const uint8_t* Data, int32_t Len) override {
    ++SetPublicKeyCalls;
    ReceivedData = Data;
    Received.assign(Data, Data + Len);
    return true;
  }

  bool NullParams = false;
  int SetPublicKeyCalls = 0;
  const uint8_t* ReceivedData = nullptr;
  std::vector<uint8_t> Received;
};
inline constexpr TClass TaTestRSA::Class =
    DescribeClass<TaTestRSA, TPublicKeyAlgorithm>("TaTestRSA", {.OidIndex = 104, .SupportedModes = 126});

// A cipher with the parameters of RC2-CBC, SEQUENCE { version INTEGER, iv OCTET
// STRING }, read inside the AlgorithmIdentifier's context when one is given. Its
// transform XORs every byte with the key's first byte, after the base's mode check.
class TaTestRC2cbc : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    TDerSequenceContext seq;
    foundation::TSecureBytes iv;
    if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq) || !seq.More ||
        !DerReadInteger(Data, Len, Pos, Version) || !DerMoreElements(Data, Len, Pos, seq) || !seq.More ||
        !DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, iv) || !DerMoreElements(Data, Len, Pos, seq) ||
        seq.More)
      return false;
    Iv.assign(iv.begin(), iv.end());
    return true;
  }
  TDerBlob Encode() const override {
    return DerEncodeSequence(DerEncodeInteger(Version),
                             DerEncodeOctetString(Iv.data(), static_cast<int32_t>(Iv.size())));
  }
  bool SetKey(const uint8_t* Data, int32_t Len) override {
    if (Len < 1) return false;
    Key = foundation::TSecureBytes(Data, static_cast<size_t>(Len));
    return true;
  }
  void ClearKey() override { Key.clear(); }
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override {
    if (!BeginProcess(OutData) || Key.empty()) return false;
    OutData = foundation::TSecureBytes(Data, static_cast<size_t>(Len));
    for (uint8_t& b : OutData) b ^= Key[0];
    return true;
  }

  int32_t Version = 0;
  std::vector<uint8_t> Iv;
  foundation::TSecureBytes Key;
};
inline constexpr TClass TaTestRC2cbc::Class =
    DescribeClass<TaTestRC2cbc, TsmAlgorithm>("TaTestRC2cbc", {.OidIndex = 244, .SupportedModes = 6});

// A digest identifier without a transform: it keeps the base Process. Its OID (index
// 345) has no class of its own, so the registry never holds it.
class TaTestSHA1 : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override { return DerReadNull(Data, Len, Pos); }
  TDerBlob Encode() const override { return DerEncodeNull(); }
};
inline constexpr TClass TaTestSHA1::Class =
    DescribeClass<TaTestSHA1, TsmAlgorithm>("TaTestSHA1", {.OidIndex = 345, .SupportedModes = ModeBit(amHash)});

// Parameters read inside the enclosing context up to its end: any number of NULLs.
class TaTestNulls : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override {
    if (Context == nullptr) {
      if (!DerReadNull(Data, Len, Pos)) return false;
      ++Count;
      return true;
    }
    while (DerMoreElements(Data, Len, Pos, *Context)) {
      if (!Context->More) return true;
      if (!DerReadNull(Data, Len, Pos)) return false;
      ++Count;
    }
    return false;
  }
  TDerBlob Encode() const override { return DerEncodeNull(); }
  int Count = 0;
};
inline constexpr TClass TaTestNulls::Class =
    DescribeClass<TaTestNulls, TsmAlgorithm>("TaTestNulls", {.OidIndex = 240});

// A key class and a signature class that share one OID, as the DSTU 4145 key and
// signature classes do: the registry holds the signature class, which refuses every
// parameter. The key keeps the public-key defaults and writes NULL parameters.
class TaTestKey : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override { return DerReadNull(Data, Len, Pos); }
  TDerBlob Encode() const override { return DerEncodeNull(); }
};
inline constexpr TClass TaTestKey::Class =
    DescribeClass<TaTestKey, TPublicKeyAlgorithm>("TaTestKey", {.OidIndex = 33, .ReservedKeyOpA = 7});

class TaTestSignature : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t*, int32_t, int32_t&) override { return false; }
  TDerBlob Encode() const override { return {}; }
};
inline constexpr TClass TaTestSignature::Class = DescribeClass<TaTestSignature, TPublicKeyAlgorithm>(
    "TaTestSignature", {.OidIndex = 33, .SupportedModes = 96, .KeyAlgorithm = &TaTestKey::Class});

}  // namespace objtest
