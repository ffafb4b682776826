// The PFX: version and authSafe alone, MacData carried as read (its edge cases), and a
// whole ID store written and read back the way Kelvane does it.
#include "pki/Pfx.h"

#include "pki/ContentTypes.h"
#include "pki/PbeCipher.h"
#include "pki/SafeBags.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/Pkcs12TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pki;
using dertest::Hex;
using namespace pkcs12test;

// Tests the PFX object against hand-built DER. The cases cover a PFX of version and authSafe only,
// MacData read and written back in its accepted and refused shapes, an Encode that gives nothing
// without a writable authSafe, and a whole ID store decrypted with right and wrong passwords and
// read down to its key bags. Each structure is built as hex with Tlv, decoded with DecodeAll so
// that leftover bytes fail the read, and re-encoded to compare byte for byte. kDataInfo is a Data
// ContentInfo whose [0] holds OCTET STRING 01 02, read back as the Data bytes 0102.
const std::string kDataInfo = Tlv(0x30, kDataOid + Tlv(0xA0, "04 02 01 02"));
const std::string kSha1 = "30 09 06 05 2B 0E 03 02 1A 05 00";
// A 20-byte digest that every accepted MacData case must yield, however the input splits it.
const std::string kDigest = Tlv(0x04, "000102030405060708090A0B0C0D0E0F10111213");
const std::string kSalt = Tlv(0x04, "F1F2F3F4F5F6F7F8");

// Wraps INTEGER 3 and kDataInfo in the outer SEQUENCE and appends macData unchanged, so an empty
// string gives a PFX without MacData, and anything after the MacData stays inside the outer
// SEQUENCE.
std::string Pfx(const std::string& macData) { return Tlv(0x30, "02 01 03" + kDataInfo + macData); }

TEST(Pfx, VersionAndAuthSafeOnly) {
  const Bytes data = B(Pfx(""));
  TsmPFX pfx;
  ASSERT_TRUE(DecodeAll(pfx, data));
  EXPECT_EQ(pfx.Version, 3);
  ASSERT_NE(pfx.AuthSafe, nullptr);
  // The cast on a reference throws std::bad_cast if the authSafe was built as another content
  // kind.
  EXPECT_EQ(Hex(dynamic_cast<const TctData&>(*pfx.AuthSafe).Data), "0102");
  // With no MacData read, the MAC algorithm stays null; the ID store test checks for absence the
  // same way.
  EXPECT_EQ(pfx.MacAlgorithm, nullptr);
  EXPECT_EQ(Hex(pfx.Encode()), Hex(data));
}

TEST(Pfx, MacDataIsCarriedAsRead) {
  const std::string digestInfo = Tlv(0x30, kSha1 + kDigest);
  const struct {
    const char* what;
    std::string hex;
    bool ok;
    int32_t iterations;
    std::string written;  // empty: as read
  } cases[] = {
      {"iterations 2048", Pfx(Tlv(0x30, digestInfo + kSalt + "02 02 08 00")), true, 2048, ""},
      {"iterations left out", Pfx(Tlv(0x30, digestInfo + kSalt)), true, 1, ""},
      {"iterations 1 written out", Pfx(Tlv(0x30, digestInfo + kSalt + "02 01 01")), true, 1,
       Pfx(Tlv(0x30, digestInfo + kSalt))},
      {"digest in two OCTET STRINGs",
       Pfx(Tlv(0x30, Tlv(0x30, kSha1 + "04 0A 00010203040506070809 04 0A 0A0B0C0D0E0F10111213") + kSalt)), true, 1,
       Pfx(Tlv(0x30, digestInfo + kSalt))},
      // Refused.
      {"no salt", Pfx(Tlv(0x30, digestInfo)), false, 0, ""},
      {"salt as an INTEGER", Pfx(Tlv(0x30, digestInfo + "02 01 05")), false, 0, ""},
      {"fourth element", Pfx(Tlv(0x30, digestInfo + kSalt + "02 02 08 00 05 00")), false, 0, ""},
      {"element after MacData", Pfx(Tlv(0x30, digestInfo + kSalt) + "05 00"), false, 0, ""},
      {"digest algorithm without a class", Pfx(Tlv(0x30, Tlv(0x30, "30 06 06 04 2A 03 04 05" + kDigest) + kSalt)),
       false, 0, ""},
      {"element after the digest", Pfx(Tlv(0x30, Tlv(0x30, kSha1 + kDigest + "05 00") + kSalt)), false, 0, ""},
      {"no authSafe", Tlv(0x30, "02 01 03"), false, 0, ""},
  };
  for (const auto& c : cases) {
    const Bytes data = B(c.hex);
    TsmPFX pfx;
    // A refused case must fail DecodeAll, either because Decode fails or because it stops short of
    // the end; only accepted cases go on to the field checks.
    ASSERT_EQ(DecodeAll(pfx, data), c.ok) << c.what;
    if (!c.ok) continue;
    ASSERT_NE(pfx.MacAlgorithm, nullptr) << c.what;
    EXPECT_EQ(pfx.MacAlgorithm->ClassType().Name, "TaSHA1") << c.what;
    EXPECT_EQ(Hex(pfx.MacDigest), "000102030405060708090A0B0C0D0E0F10111213") << c.what;
    EXPECT_EQ(Hex(pfx.MacSalt), "F1F2F3F4F5F6F7F8") << c.what;
    // Leaving out the iterations INTEGER yields 1, the same as an explicit INTEGER 1.
    EXPECT_EQ(pfx.MacIterations, c.iterations) << c.what;
    // Re-encoding drops an explicit iterations of 1 and joins two 10-byte OCTET STRINGs into one
    // of 20 bytes, so those two cases compare against written; all other accepted cases must come
    // back byte for byte.
    EXPECT_EQ(Hex(pfx.Encode()), Hex(B(c.written.empty() ? c.hex : c.written))) << c.what;
  }
}

TEST(Pfx, NothingIsWrittenWithoutAnAuthSafe) {
  TsmPFX pfx;
  pfx.Version = 3;
  // With no authSafe, Encode returns an empty blob rather than a PFX of version alone.
  EXPECT_TRUE(pfx.Encode().Empty());
  pfx.AuthSafe = std::make_unique<TctEncryptedData>();  // no algorithm: cannot be written
  EXPECT_TRUE(pfx.Encode().Empty());
}

// The loader's path: decrypt the authSafe and read its plaintext as an
// AuthenticatedSafe, which must fill it.
bool Decrypt(TsmPFX& Pfx, const std::u16string& Password, TContentList& Safes) {
  // SetPassword asserts through gtest, so a failing SelectMode or SetKey returns only from that
  // helper; Decrypt still goes on to Open.
  SetPassword(*Pfx.AuthSafe->Algorithm(), Password);
  // A false Open returns false before Inner is read.
  if (!Pfx.AuthSafe->Open()) return false;
  EXPECT_EQ(Pfx.AuthSafe->Inner->Kind(), ckData);
  const foundation::TSecureBytes& plain = dynamic_cast<const TctData&>(*Pfx.AuthSafe->Inner).Data;
  int32_t pos = 0;
  // The AuthenticatedSafe must fill the plaintext exactly; any bytes left after it count as
  // failure, as DecodeAll does for whole files.
  return ReadAuthenticatedSafe(plain.data(), static_cast<int32_t>(plain.size()), pos, Safes) &&
         pos == static_cast<int32_t>(plain.size());
}

// The ID store: SEQUENCE { INTEGER 3, ContentInfo (EncryptedData) } and no MacData;
// decrypted, an AuthenticatedSafe of one Data whose bytes are the SafeContents.
TEST(Pfx, IdStoreWrittenAndReadBack) {
  // Twenty salt bytes. With the default 2000 iterations of EncryptBlocks, the expected parameters
  // hold them next to INTEGER 07 D0, which is 2000.
  const Bytes salt = B("0102030405060708090A0B0C0D0E0F1011121314");
  TBagList ids;
  // Tag 12 writes the description as a UTF8String and tag 19 as a PrintableString; the names are
  // always PrintableString.
  ids.push_back(MakeIdBag(B("0123456789ABCDEF"), "Disk key", 12, "alice"));
  ids.push_back(MakeIdBag(B("FEDCBA9876543210"), "Mail", 19, "bob"));
  const Bytes file = MakeIdStore(ids, u"Master", salt);

  TsmPFX pfx;
  ASSERT_TRUE(DecodeAll(pfx, file));
  EXPECT_EQ(pfx.Version, 3);
  EXPECT_EQ(pfx.MacAlgorithm, nullptr);
  ASSERT_EQ(pfx.AuthSafe->Kind(), ckEncryptedData);
  const auto& encrypted = dynamic_cast<TctEncryptedData&>(*pfx.AuthSafe);
  // The ciphertext is taken from the decoded object, so this expected file fixes the structure
  // around it: EncryptedData version 0, Data content type, salt, 2000 iterations, and the content
  // under implicit [0] (0x80).
  const std::string expected = Tlv(
      0x30,
      "02 01 03" +
          Tlv(0x30,
              kEncryptedDataOid +
                  Tlv(0xA0, Tlv(0x30, "02 01 00" + Tlv(0x30, kDataOid +
                                                                 Tlv(0x30, kRc2PbeOid + Tlv(0x30, Tlv(0x04, Hex(salt)) +
                                                                                                      "02 02 07 D0")) +
                                                                 Tlv(0x80, Hex(encrypted.EncryptedContent)))))));
  EXPECT_EQ(Hex(file), Hex(B(expected)));

  // A wrong password fails at the padding or at the AuthenticatedSafe.
  for (const std::u16string& wrong : {std::u16string(u"master"), std::u16string()}) {
    TContentList safes;
    EXPECT_FALSE(Decrypt(pfx, wrong, safes));
  }

  TContentList safes;
  // The right password must still decrypt the same object after the two failed attempts.
  ASSERT_TRUE(Decrypt(pfx, u"Master", safes));
  ASSERT_EQ(safes.size(), 1u);
  ASSERT_EQ(safes[0]->Kind(), ckData);
  ASSERT_TRUE(safes[0]->Open());
  const foundation::TSecureBytes& safeContents = dynamic_cast<const TctData&>(*safes[0]).Data;
  TBagList bags;
  int32_t pos = 0;
  // The SafeContents is read from position 0; its end position is not checked here.
  ASSERT_TRUE(ReadSafeContents(safeContents.data(), static_cast<int32_t>(safeContents.size()), pos, bags));
  ASSERT_EQ(bags.size(), 2u);
  const char* const names[] = {"alice", "bob"};
  const char* const descriptions[] = {"Disk key", "Mail"};
  for (size_t i = 0; i < bags.size(); ++i) {
    EXPECT_EQ(bags[i]->Kind(), bkKeyBag);
    AnsiString text;
    int32_t tag;
    ASSERT_TRUE(GetBagCommonName(*bags[i], text, tag));
    EXPECT_EQ(text, names[i]);
    ASSERT_TRUE(GetBagFriendlyName(*bags[i], text, tag));
    EXPECT_EQ(text, descriptions[i]);
    // Each bag read back must encode to the same bytes as the bag it was made from, in the order
    // given to MakeIdStore.
    EXPECT_EQ(Hex(EncodeSafeBag(*bags[i])), Hex(EncodeSafeBag(*ids[i])));
  }
  // The file as read writes the same bytes again.
  EXPECT_EQ(Hex(pfx.Encode()), Hex(file));
}

}  // namespace
