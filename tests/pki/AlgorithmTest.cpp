// The algorithm base: modes, the Process contract, AlgorithmIdentifiers read and
// written through the registry, copies and comparisons, and the public-key base.
#include "pki/Algorithm.h"

#include "pki/GenericEncoders.h"
#include "pki/PublicKeyAlgorithm.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace objtest;
using dertest::Bytes;
using dertest::Hex;

// The complete OID element, tag 06 and length 09 followed by nine content bytes, is 11 bytes long.
// A SEQUENCE holding only it therefore starts with 30 0B, and one that adds a two-byte NULL starts
// with 30 0D.
constexpr const char* kRsaOid = "06 09 2A 86 48 86 F7 0D 01 01 01";

// Each class is tried with every mode on a new object. SelectMode must return true exactly for the
// listed modes. The Mode field, preset to 9, must take the new value on success and keep 9 on
// refusal, so a refused mode never overwrites the earlier one.
TEST(Algorithm, SelectMode) {
  const struct {
    const TClass& cls;
    std::vector<uint8_t> accepted;  // of the modes 0 to 16 and 255
  } cases[] = {
      {TaTestSHA1::Class, {amHash}},
      {TaTestRC2cbc::Class, {amDecrypt, amEncrypt}},
      {TaTestRSA::Class, {1, 2, 3, 4, 5, 6}},
      {TaTestSignature::Class, {amVerify, amSign}},
      {TaTestNulls::Class, {}},  // the base's empty set
  };
  for (const auto& c : cases) {
    for (const uint8_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255}) {
      // m is an int copy so the failure message prints the mode as a number rather than as the
      // character a uint8_t streams as.
      const int m = mode;
      const auto algorithm = CreateObjectAs<TsmAlgorithm>(c.cls);
      // Acceptance is computed per mode, so an empty list, as for TaTestNulls, expects all 18
      // values (0 to 16 and 255) to be refused.
      const bool accepted = std::ranges::find(c.accepted, mode) != c.accepted.end();
      algorithm->Mode = 9;
      EXPECT_EQ(algorithm->SelectMode(mode), accepted) << c.cls.Name << " mode " << m;
      EXPECT_EQ(algorithm->Mode, accepted ? mode : 9) << c.cls.Name << " mode " << m;
    }
  }
}

// Process is expected to succeed only when a key is set, a supported mode was selected and the
// class itself computes. Each case is built by a lambda, so every call starts from a new object.
TEST(Algorithm, ProcessRunsOnlyInASelectedSupportedMode) {
  const uint8_t key = 0x0F;
  const std::vector<uint8_t> input = Bytes("01 02 03");
  const struct {
    const char* name;
    std::function<std::unique_ptr<TsmAlgorithm>()> make;
    bool ok;
    const char* output;
  } cases[] = {
      {"fresh object, no mode selected", [] { return std::make_unique<TaTestRC2cbc>(); }, false, ""},
      {"cipher in a selected mode",
       [&] {
         // The expected output 0E0D0C equals each input byte XOR the one-byte key 0x0F: 01 ^ 0F =
         // 0E, 02 ^ 0F = 0D, 03 ^ 0F = 0C.
         auto a = std::make_unique<TaTestRC2cbc>();
         a->SelectMode(amEncrypt);
         a->SetKey(&key, 1);
         return a;
       },
       true, "0E0D0C"},
      {"cipher whose mode was set without SelectMode to one it does not support",
       [&] {
         auto a = std::make_unique<TaTestRC2cbc>();
         a->SetKey(&key, 1);
         // Writing Mode directly skips SelectMode's check, so Process itself must notice that
         // amHash is not among the cipher's modes, which are only amDecrypt and amEncrypt.
         a->Mode = amHash;
         return a;
       },
       false, ""},
      {"cipher with a mode above 15",
       [&] {
         auto a = std::make_unique<TaTestRC2cbc>();
         a->SetKey(&key, 1);
         // Here 17 is also written past SelectMode; Process must refuse it even though the key is
         // set.
         a->Mode = 17;
         return a;
       },
       false, ""},
      // Identifier-only classes compute nothing and say so, whatever their modes.
      {"digest identifier in its mode",
       [] {
         auto a = std::make_unique<TaTestSHA1>();
         // SelectMode succeeds here, since amHash is TaTestSHA1's one accepted mode, so the false
         // from Process comes from the class and not from the mode.
         a->SelectMode(amHash);
         return a;
       },
       false, ""},
      {"public key in a supported mode",
       [] {
         auto a = std::make_unique<TaTestRSA>();
         a->SelectMode(amEncrypt);
         return a;
       },
       false, ""},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TsmAlgorithm> algorithm = c.make();
    foundation::TSecureBytes out(Bytes("AA BB").data(), 2);  // emptied whatever the outcome
    EXPECT_EQ(algorithm->Process(input.data(), static_cast<int32_t>(input.size()), out), c.ok) << c.name;
    EXPECT_EQ(Hex(out), c.output) << c.name;
  }
}

// TaTestSHA1 serves as a plain algorithm: its name is UNDEF, and every key and verify call answers
// false and leaves the key empty. GetClassText gives the class name without its Ta prefix, as
// TaTestRC2cbc giving TestRC2cbc also shows.
TEST(Algorithm, BaseDefaults) {
  TaTestSHA1 a;
  const uint8_t bytes[] = {1, 2};
  EXPECT_EQ(a.GetName(), "UNDEF");
  EXPECT_FALSE(a.SetKey(bytes, 2));
  EXPECT_TRUE(a.GetKey().Empty());
  EXPECT_FALSE(a.Verify(bytes, 2, bytes, 2));
  EXPECT_FALSE(a.VerifyDigest(bytes, 2, bytes, 2));
  EXPECT_FALSE(a.SetKeyParameter(1));
  EXPECT_EQ(a.GetClassText(), "TestSHA1");
  EXPECT_EQ(TaTestRC2cbc().GetClassText(), "TestRC2cbc");
  // SupportedModes is a bit set with one bit per mode; ModeBit(amHash) alone agrees with the
  // SelectMode table, where amHash is TaTestSHA1's only accepted mode.
  EXPECT_EQ(a.SupportedModes(), ModeBit(amHash));
}

// The same checks for a public-key class: no key is taken, KeyBits is 0, no fingerprint is made
// and no digest class is defaulted, yet a digest class is accepted.
TEST(PublicKeyAlgorithm, BaseDefaults) {
  TaTestKey key;
  const uint8_t bytes[] = {1, 2};
  EXPECT_FALSE(key.SetPublicKey(bytes, 2));
  EXPECT_TRUE(key.GetPublicKey().Empty());
  EXPECT_EQ(key.KeyBits(), 0);
  foundation::TSecureBytes secret(bytes, 2);
  // The refusal also empties the secret buffer, which held two bytes before the call.
  EXPECT_FALSE(key.ComputeSharedSecret(0, secret));
  EXPECT_TRUE(secret.empty());
  // ReservedKeyOpA differs per class: 7 for TaTestKey, 0 for TaTestRSA.
  EXPECT_EQ(key.ReservedKeyOpA(), 7);
  EXPECT_EQ(TaTestRSA().ReservedKeyOpA(), 0);
  EXPECT_FALSE(key.ReservedKeyOpB());
  EXPECT_EQ(key.GetKeyFingerprint(bytes, 2), "");
  EXPECT_TRUE(key.AcceptsDigest(TaTestSHA1::Class));
  // Both the key class and TaTestSignature must return the one TaTestKey::Class object, compared
  // by address.
  EXPECT_EQ(&key.KeyAlgorithm(), &TaTestKey::Class);
  EXPECT_EQ(&TaTestSignature().KeyAlgorithm(), &TaTestKey::Class);
  EXPECT_FALSE(key.SupportsDigestOid(343));
  EXPECT_EQ(key.DefaultDigestClass(), nullptr);
}

// AlgorithmIdentifiers in every parameter form, read through the registry.
TEST(Algorithm, ReadAlgorithmIdentifier) {
  // The four overrides live until the test ends, so every case in the loop reads through them.
  const TOidClassOverride rsa(104, TaTestRSA::Class);
  const TOidClassOverride rc2(244, TaTestRC2cbc::Class);
  const TOidClassOverride nulls(240, TaTestNulls::Class);
  const TOidClassOverride data(125, TtRaw<125>::Class);
  const std::string rsaOid = kRsaOid;
  const struct {
    const char* name;
    std::string hex;
    const TClass* cls;  // null: refused
    // For example, 30 0B with the 11-byte OID ends at 2 + 11 = 13, leaving a trailing 05 00
    // unread. 30 0D adds the NULL, giving 15, and the indefinite forms add two end-of-contents
    // bytes, giving 15 and 17.
    int32_t pos;        // Pos afterwards, on success
    // True only when nothing follows the OID; a NULL counts as parameters present, which is all
    // that separates the first two cases.
    bool paramsAbsent;
    std::function<void(const TsmAlgorithm&)> check;
  } cases[] = {
      {"no parameters, bytes after it", "30 0B " + rsaOid + " 05 00", &TaTestRSA::Class, 13, true,
       [](const TsmAlgorithm& a) { EXPECT_FALSE(static_cast<const TaTestRSA&>(a).NullParams); }},
      {"NULL parameters", "30 0D " + rsaOid + " 05 00", &TaTestRSA::Class, 15, false,
       [](const TsmAlgorithm& a) { EXPECT_TRUE(static_cast<const TaTestRSA&>(a).NullParams); }},
      {"indefinite length, no parameters", "30 80 " + rsaOid + " 00 00", &TaTestRSA::Class, 15, true, nullptr},
      {"indefinite length, NULL parameters", "30 80 " + rsaOid + " 05 00 00 00", &TaTestRSA::Class, 17, false,
       nullptr},
      {"structured parameters", "30 1A 06 08 2A 86 48 86 F7 0D 03 02 30 0E 02 02 00 A0 04 08 01 02 03 04 05 06 07 08",
       &TaTestRC2cbc::Class, 28, false,
       [](const TsmAlgorithm& a) {
         const auto& decoded = static_cast<const TaTestRC2cbc&>(a);
         EXPECT_EQ(decoded.Version, 160);
         EXPECT_EQ(Hex(decoded.Iv), "0102030405060708");
       }},
      {"parameters that read the whole context", "30 0E 06 08 2A 86 48 86 F7 0D 02 02 05 00 05 00",
       &TaTestNulls::Class, 16, false,
       [](const TsmAlgorithm& a) { EXPECT_EQ(static_cast<const TaTestNulls&>(a).Count, 2); }},
      {"two elements after the OID", "30 0F " + rsaOid + " 05 00 05 00", nullptr, 0, false, nullptr},
      {"parameters that do not decode", "30 0E " + rsaOid + " 02 01 00", nullptr, 0, false, nullptr},
      {"parameters running past the SEQUENCE", "30 0C " + rsaOid + " 05 00", nullptr, 0, false, nullptr},
      {"the OID of a content type", "30 0B 06 09 2A 86 48 86 F7 0D 01 07 01", nullptr, 0, false, nullptr},
      {"an OID without a class", "30 0B 06 09 2A 86 48 86 F7 0D 01 01 07", nullptr, 0, false, nullptr},
      {"an OID not in the table", "30 0B 06 09 2A 86 48 86 F7 0D 01 09 63", nullptr, 0, false, nullptr},
      {"no OID", "30 02 05 00", nullptr, 0, false, nullptr},
      {"not a SEQUENCE", "31 0B " + rsaOid, nullptr, 0, false, nullptr},
      {"empty input", "", nullptr, 0, false, nullptr},
  };
  // Each case reads a fresh vector from position 0; for the empty input, the length passed is 0.
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.hex);
    const auto len = static_cast<int32_t>(bytes.size());
    int32_t pos = 0;
    const std::unique_ptr<TsmAlgorithm> algorithm = ReadAlgorithmIdentifier(bytes.data(), len, pos);
    // For refused cases only the null result is checked; pos is not inspected.
    if (c.cls == nullptr) {
      EXPECT_EQ(algorithm, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(algorithm, nullptr) << c.name;
    EXPECT_EQ(&algorithm->ClassType(), c.cls) << c.name;
    EXPECT_EQ(pos, c.pos) << c.name;
    EXPECT_EQ(algorithm->ParamsAbsent, c.paramsAbsent) << c.name;
    // The reader must return the object with no context attached.
    EXPECT_EQ(algorithm->Context, nullptr) << c.name;
    if (c.check) c.check(*algorithm);
  }
}

// ReadAlgorithmIdentifierInto keeps what it built. When the class is found but the identifier is
// malformed, the half-decoded object stays in the out pointer. When no class is found, the pointer
// is reset even though it already held an object.
TEST(Algorithm, ReadAlgorithmIdentifierIntoLeavesTheHalfBuiltObject) {
  const TOidClassOverride rsa(104, TaTestRSA::Class);
  // 30 0F spans 11 + 2 + 2 = 15 bytes, the OID and two NULLs; the first NULL is decoded as
  // parameters, and the second makes the read fail.
  const std::vector<uint8_t> bytes = Bytes(std::string("30 0F ") + kRsaOid + " 05 00 05 00");
  int32_t pos = 0;
  std::unique_ptr<TsmAlgorithm> algorithm;
  EXPECT_FALSE(ReadAlgorithmIdentifierInto(bytes.data(), static_cast<int32_t>(bytes.size()), pos, algorithm));
  ASSERT_NE(algorithm, nullptr);
  EXPECT_TRUE(static_cast<const TaTestRSA&>(*algorithm).NullParams);

  const std::vector<uint8_t> contentType = Bytes("30 0B 06 09 2A 86 48 86 F7 0D 01 07 01");
  pos = 0;
  EXPECT_FALSE(ReadAlgorithmIdentifierInto(contentType.data(), static_cast<int32_t>(contentType.size()), pos,
                                           algorithm));
  // The object left by the first read is released once the second identifier turns out to name a
  // content type.
  EXPECT_EQ(algorithm, nullptr);
}

// Absent, NULL and structured parameters must each write back byte for byte, so the reader has to
// record whether it saw no parameters or a NULL.
TEST(Algorithm, WrittenAsReadThroughEncodeAlgorithmIdentifier) {
  const TOidClassOverride rsa(104, TaTestRSA::Class);
  const TOidClassOverride rc2(244, TaTestRC2cbc::Class);
  const std::string rsaOid = kRsaOid;
  for (const std::string& hex : {"30 0B " + rsaOid, "30 0D " + rsaOid + " 05 00",
                                std::string("30 1A 06 08 2A 86 48 86 F7 0D 03 02 30 0E 02 02 00 A0 04 08 01 02 03 "
                                            "04 05 06 07 08")}) {
    const std::vector<uint8_t> bytes = Bytes(hex);
    int32_t pos = 0;
    const std::unique_ptr<TsmAlgorithm> algorithm =
        ReadAlgorithmIdentifier(bytes.data(), static_cast<int32_t>(bytes.size()), pos);
    ASSERT_NE(algorithm, nullptr) << hex;
    EXPECT_EQ(Hex(EncodeAlgorithmIdentifier(*algorithm)), Hex(bytes)) << hex;
  }
}

TEST(Algorithm, Clone) {
  const TOidClassOverride rsa(104, TaTestRSA::Class);
  const TOidClassOverride rc2(244, TaTestRC2cbc::Class);
  const TOidClassOverride signature(33, TaTestSignature::Class);

  // Read without parameters: the copy has ParamsAbsent and the same ParamForm, Mode 0.
  const std::vector<uint8_t> bytes = Bytes(std::string("30 0B ") + kRsaOid);
  int32_t pos = 0;
  std::unique_ptr<TsmAlgorithm> source = ReadAlgorithmIdentifier(bytes.data(), static_cast<int32_t>(bytes.size()), pos);
  ASSERT_NE(source, nullptr);
  // ParamForm is changed after the read so that the copy's 1 shows Clone carries it over. The mode
  // is selected so that the copy's 0 shows Clone does not.
  source->ParamForm = 1;
  ASSERT_TRUE(source->SelectMode(amEncrypt));
  auto copy = DynamicUniqueCast<TsmAlgorithm>(source->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(&copy->ClassType(), &TaTestRSA::Class);
  EXPECT_TRUE(copy->ParamsAbsent);
  EXPECT_EQ(copy->ParamForm, 1);
  EXPECT_EQ(copy->Mode, 0);

  // Parameters go through the codec; the key and the mode stay behind.
  TaTestRC2cbc cipher;
  cipher.Version = 58;
  cipher.Iv = Bytes("0001020304050607");
  const uint8_t key = 0x55;
  ASSERT_TRUE(cipher.SetKey(&key, 1));
  ASSERT_TRUE(cipher.SelectMode(amDecrypt));
  // Version 58 and the IV come through, while the key and the decrypt mode do not; SameAs still
  // holds because it compares parameters only.
  copy = DynamicUniqueCast<TsmAlgorithm>(cipher.Clone());
  ASSERT_NE(copy, nullptr);
  const auto& rc2copy = static_cast<const TaTestRC2cbc&>(*copy);
  EXPECT_EQ(rc2copy.Version, 58);
  EXPECT_EQ(rc2copy.Iv, cipher.Iv);
  EXPECT_TRUE(rc2copy.Key.empty());
  EXPECT_EQ(rc2copy.Mode, 0);
  EXPECT_FALSE(rc2copy.ParamsAbsent);
  EXPECT_TRUE(cipher.SameAs(rc2copy));

  // Parameters that encode to nothing: the copy has ParamsAbsent.
  copy = DynamicUniqueCast<TsmAlgorithm>(TaTestRSA().Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->ParamsAbsent);

  // Parameters the registered class refuses: null.
  EXPECT_EQ(TaTestKey().Clone(), nullptr);
  // A class whose row holds no class: null.
  EXPECT_EQ(TaTestSHA1().Clone(), nullptr);
}

TEST(Algorithm, SameAs) {
  // Builds an RC2 test cipher from a version and the hex of its IV.
  const auto rc2 = [](int32_t version, const char* iv) {
    auto a = std::make_unique<TaTestRC2cbc>();
    a->Version = version;
    a->Iv = Bytes(iv);
    return a;
  };
  const struct {
    const char* name;
    std::unique_ptr<TsmAlgorithm> a, b;
    bool same;
  } cases[] = {
      {"same version and IV", rc2(58, "0102030405060708"), rc2(58, "0102030405060708"), true},
      {"other IV", rc2(58, "0102030405060708"), rc2(58, "0102030405060709"), false},
      {"other version", rc2(58, "0102030405060708"), rc2(120, "0102030405060708"), false},
      {"other algorithm", rc2(58, "0102030405060708"), std::make_unique<TaTestRSA>(), false},
      {"same parameters, no parameters", std::make_unique<TaTestRSA>(), std::make_unique<TaTestRSA>(), true},
  };
  // Both directions are checked, so the comparison must be symmetric, also between different
  // classes.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->SameAs(*c.b), c.same) << c.name;
    EXPECT_EQ(c.b->SameAs(*c.a), c.same) << c.name;
  }
  // Keys and modes are not compared.
  auto keyed = rc2(58, "0102030405060708");
  const uint8_t key = 1;
  keyed->SetKey(&key, 1);
  keyed->SelectMode(amEncrypt);
  EXPECT_TRUE(keyed->SameAs(*rc2(58, "0102030405060708")));
}

// 12 3F with 4 unused bits passes 12 30, the low four bits of 3F cleared. 8 unused bits drop the
// last byte, giving 12, and 15 drop it and clear the low seven bits of 12, giving 00. 16 or more
// is refused for these two bytes, while an empty string with 3 is passed on empty.
TEST(PublicKeyAlgorithm, LoadPublicKeyFromBitString) {
  const struct {
    const char* bytes;
    uint8_t unusedBits;
    bool ok;
    const char* received;  // null: SetPublicKey not called
    bool unchanged;        // the BIT STRING's own bytes were passed, no copy
  } cases[] = {
      {"12 3F", 0, true, "123F", true},
      {"12 3F", 4, true, "1230", false},
      {"12 3F", 7, true, "1200", false},
      {"12 3F", 8, true, "12", false},
      {"12 3F", 9, true, "12", false},
      {"12 3F", 15, true, "00", false},
      {"12 3F", 16, false, nullptr, false},
      {"12 3F", 255, false, nullptr, false},  // a length below zero never becomes a size
      {"", 3, true, "", true},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    TDerBitString bits;
    bits.Data = foundation::TSecureBytes(bytes.data(), bytes.size());
    bits.UnusedBits = c.unusedBits;
    TaTestRSA key;
    EXPECT_EQ(LoadPublicKeyFromBitString(key, bits), c.ok) << c.bytes << " / " << int{c.unusedBits};
    EXPECT_EQ(key.SetPublicKeyCalls, c.received ? 1 : 0) << c.bytes << " / " << int{c.unusedBits};
    if (c.received) {
      EXPECT_EQ(Hex(key.Received), c.received) << c.bytes << " / " << int{c.unusedBits};
      // With nothing to trim, the BIT STRING's own buffer is handed over, which the pointer
      // comparison detects; any trimming works on a separate copy.
      EXPECT_EQ(key.ReceivedData == bits.Data.data(), c.unchanged) << c.bytes << " / " << int{c.unusedBits};
    }
    // Checked for every case, including the refused ones.
    EXPECT_EQ(Hex(bits.Data), Hex(bytes)) << "the BIT STRING itself is not changed";
  }
}

}  // namespace
