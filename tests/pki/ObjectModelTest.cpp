// Class references, object creation through the OID class registry, and the copies
// made through the codec.
#include "pki/IdentifiedObject.h"

#include "pki/OidTable.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace objtest;
using dertest::Bytes;
using dertest::Hex;

TEST(ClassReference, Ancestry) {
  const struct {
    const TClass& cls;
    const TClass& base;
    bool inherits;
  } cases[] = {
      {TaTestRSA::Class, TaTestRSA::Class, true},
      {TaTestRSA::Class, TPublicKeyAlgorithm::Class, true},
      {TaTestRSA::Class, TsmAlgorithm::Class, true},
      {TaTestRSA::Class, TsmIdentifiedObject::Class, true},
      {TaTestRSA::Class, TsmPrimitive::Class, true},
      {TaTestRSA::Class, TASN1Primitive::Class, true},
      {TaTestRSA::Class, TsmIdentifiedAttribute::Class, false},
      {TaTestRSA::Class, TaTestKey::Class, false},
      {TsmAlgorithm::Class, TPublicKeyAlgorithm::Class, false},
      {TtTestAttribute::Class, TsmIdentifiedAttribute::Class, true},
      {TsmIdentifiedObjectUnimplemented::Class, TsmIdentifiedObject::Class, true},
      {TsmIdentifiedObjectUnimplemented::Class, TsmAlgorithm::Class, false},
      {TsmIdentifiedObjectUnimplemented::Class, TsmIdentifiedAttribute::Class, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cls.InheritsFrom(c.base), c.inherits) << c.cls.Name << " " << c.base.Name;
}

TEST(ClassReference, ClassLevelValuesAreInheritedUnlessStated) {
  EXPECT_EQ(TaTestRSA::Class.OidIndex(), 104);
  EXPECT_EQ(TaTestRSA::Class.SupportedModes(), 126);
  EXPECT_EQ(TaTestNulls::Class.SupportedModes(), 0);  // the base's
  EXPECT_EQ(TaTestRSA::Class.ReservedKeyOpA(), 0);    // TPublicKeyAlgorithm's
  EXPECT_EQ(TaTestKey::Class.ReservedKeyOpA(), 7);    // its own
  EXPECT_EQ(&TaTestRSA::Class.KeyAlgorithm(), &TaTestRSA::Class);  // the class itself
  EXPECT_EQ(&TaTestSignature::Class.KeyAlgorithm(), &TaTestKey::Class);
  EXPECT_EQ(TtRaw<OidUnknown>::Class.OidIndex(), OidUnknown);

  // Values a class leaves abstract, or does not have at all, are abstract calls.
  EXPECT_THROW(TsmIdentifiedObject::Class.OidIndex(), EAbstractError);
  EXPECT_THROW(TsmAlgorithm::Class.OidIndex(), EAbstractError);
  EXPECT_THROW(TsmIdentifiedObject::Class.SupportedModes(), EAbstractError);
  EXPECT_THROW(TsmAlgorithm::Class.KeyAlgorithm(), EAbstractError);
  static_assert(TaTestSignature::Class.OidIndex() == 33, "class-level values are constants");
}

TEST(ClassReference, CreatingObjects) {
  for (const TClass* abstract : {&TASN1Primitive::Class, &TsmPrimitive::Class, &TsmIdentifiedObject::Class,
                                 &TsmIdentifiedObjectUnimplemented::Class, &TsmIdentifiedAttribute::Class,
                                 &TsmAlgorithm::Class, &TPublicKeyAlgorithm::Class}) {
    EXPECT_TRUE(abstract->IsAbstract()) << abstract->Name;
    EXPECT_THROW(abstract->Create(), EAbstractError) << abstract->Name;
    EXPECT_EQ(CreateObjectAs<TsmIdentifiedObject>(*abstract), nullptr) << abstract->Name;
  }
  const std::unique_ptr<TASN1Primitive> rsa = TaTestRSA::Class.Create();
  ASSERT_NE(rsa, nullptr);
  EXPECT_EQ(&rsa->ClassType(), &TaTestRSA::Class);
  EXPECT_NE(CreateObjectAs<TPublicKeyAlgorithm>(TaTestRSA::Class), nullptr);
  EXPECT_EQ(CreateObjectAs<TsmIdentifiedAttribute>(TaTestRSA::Class), nullptr);

  // A new object has every field zero, null or empty; an algorithm has ParamForm 2.
  const auto algorithm = CreateObjectAs<TsmAlgorithm>(TaTestRC2cbc::Class);
  EXPECT_EQ(algorithm->Context, nullptr);
  EXPECT_EQ(algorithm->Mode, 0);
  EXPECT_EQ(algorithm->ParamForm, 2);
  EXPECT_FALSE(algorithm->ParamsAbsent);
}

// The pattern of every reader of an identified object: the OID's registered class
// must descend from the base the position allows.
TEST(OidClassRegistry, ReadingTheClassOfAnOid) {
  const TOidClassOverride dataClass(125, TtRaw<125>::Class);
  const TOidClassOverride rsaClass(104, TaTestRSA::Class);
  const TOidClassOverride attributeClass(203, TtTestAttribute::Class);
  const char* const kData = "06 09 2A 86 48 86 F7 0D 01 07 01";
  const char* const kRsa = "06 09 2A 86 48 86 F7 0D 01 01 01";
  const char* const kFriendlyName = "06 09 2A 86 48 86 F7 0D 01 09 14";
  const struct {
    const char* hex;
    const TClass& base;
    const TClass* expected;  // null: refused
    uint16_t index;
  } cases[] = {
      {kData, TsmIdentifiedObject::Class, &TtRaw<125>::Class, 125},
      {kData, TsmAlgorithm::Class, nullptr, OidUnknown},  // a content type is no algorithm
      {kRsa, TsmAlgorithm::Class, &TaTestRSA::Class, 104},
      {kRsa, TPublicKeyAlgorithm::Class, &TaTestRSA::Class, 104},
      {kRsa, TsmIdentifiedAttribute::Class, nullptr, OidUnknown},
      {kFriendlyName, TsmIdentifiedAttribute::Class, &TtTestAttribute::Class, 203},
      // An OID without a class of its own: the placeholder, refused by every base.
      {"06 09 2A 86 48 86 F7 0D 01 01 07", TsmIdentifiedObject::Class, nullptr, OidUnknown},
      {"06 09 2A 86 48 86 F7 0D 01 01 07", TsmAlgorithm::Class, nullptr, OidUnknown},
      {"06 09 2A 86 48 86 F7 0D 01 09 63", TsmIdentifiedObject::Class, nullptr, OidUnknown},  // not in the table
      {"05 00", TsmIdentifiedObject::Class, nullptr, OidUnknown},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    ParseFailedCounter failures;
    int32_t pos = 0;
    uint16_t index = 0;
    EXPECT_EQ(DerReadRegisteredClass(data.data(), static_cast<int32_t>(data.size()), pos, c.base, index), c.expected)
        << c.hex << " as " << c.base.Name;
    EXPECT_EQ(index, c.index) << c.hex << " as " << c.base.Name;
    EXPECT_EQ(failures.Count() > 0, c.expected == nullptr) << c.hex << " as " << c.base.Name;
    EXPECT_EQ(pos, static_cast<int32_t>(data.size())) << c.hex;
  }

  const std::vector<uint8_t> data = Bytes(kFriendlyName);
  int32_t pos = 0;
  uint16_t index = 0;
  const std::unique_ptr<TsmIdentifiedAttribute> created =
      CreateFromOid<TsmIdentifiedAttribute>(data.data(), static_cast<int32_t>(data.size()), pos, index);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(&created->ClassType(), &TtTestAttribute::Class);
  pos = 0;
  EXPECT_EQ(CreateFromOid<TsmAlgorithm>(data.data(), static_cast<int32_t>(data.size()), pos, index), nullptr);
}

TEST(OidClassRegistry, OverridesNestAndEnd) {
  const TClass* const registered = &ClassOfOidIndex(125);
  {
    const TOidClassOverride outer(125, TtRaw<125>::Class);
    {
      const TOidClassOverride inner(125, TtUndecodable::Class);
      EXPECT_EQ(&ClassOfOidIndex(125), &TtUndecodable::Class);
    }
    EXPECT_EQ(&ClassOfOidIndex(125), &TtRaw<125>::Class);
  }
  EXPECT_EQ(&ClassOfOidIndex(125), registered);
  EXPECT_THROW(TOidClassOverride(125, TsmIdentifiedObjectUnimplemented::Class), std::invalid_argument);
  EXPECT_THROW(TOidClassOverride(125, TASN1Primitive::Class), std::invalid_argument);
}

TEST(IdentifiedObject, CreateRegisteredInstance) {
  const TOidClassOverride data(125, TtRaw<125>::Class);
  const TOidClassOverride signature(33, TaTestSignature::Class);

  const TtRaw<125> content;
  const std::unique_ptr<TsmIdentifiedObject> same = content.CreateRegisteredInstance();
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(&same->ClassType(), &TtRaw<125>::Class);

  // A class that shares its OID with the registered one gets the registered class.
  const TaTestKey key;
  const std::unique_ptr<TsmIdentifiedObject> shared = key.CreateRegisteredInstance();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(&shared->ClassType(), &TaTestSignature::Class);

  // OidUnknown and rows without a class that can be created give nothing.
  EXPECT_EQ(TtRaw<OidUnknown>().CreateRegisteredInstance(), nullptr);
  EXPECT_EQ(TtRaw<108>().CreateRegisteredInstance(), nullptr);
}

TEST(IdentifiedObject, CloneGoesThroughTheCodec) {
  const TOidClassOverride data(125, TtRaw<125>::Class);
  const TOidClassOverride undecodable(135, TtUndecodable::Class);

  const TtRaw<125> content(Bytes("04 02 01 02"));
  const std::unique_ptr<TsmIdentifiedObject> copy = content.Clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(&copy->ClassType(), &TtRaw<125>::Class);
  EXPECT_NE(copy.get(), &content);
  EXPECT_EQ(static_cast<const TtRaw<125>&>(*copy).Value, content.Value);

  // Trailing bytes after the object's own element do not decode as a whole.
  EXPECT_EQ(TtRaw<125>(Bytes("04 01 01 05 00")).Clone(), nullptr);

  // An encoding that does not decode again: null, and no new object left behind.
  const TtUndecodable source;
  const int live = TtUndecodable::Live;
  EXPECT_EQ(source.Clone(), nullptr);
  EXPECT_EQ(TtUndecodable::Live, live);

  // A class answering OidUnknown, and one whose row holds no class: null, no raise.
  const TtRaw<OidUnknown> unknown(Bytes("05 00"));
  const int rawLive = TtRaw<OidUnknown>::Live;
  EXPECT_EQ(unknown.Clone(), nullptr);
  EXPECT_EQ(TtRaw<OidUnknown>::Live, rawLive);
  EXPECT_EQ(TtRaw<126>(Bytes("05 00")).Clone(), nullptr);
}

TEST(IdentifiedObject, GetOidDer) {
  EXPECT_EQ(Hex(TtRaw<125>().GetOidDer()), "06092A864886F70D010701");
  EXPECT_TRUE(TtRaw<OidUnknown>().GetOidDer().Empty());
}

TEST(IdentifiedObject, DecodeInContextSetsTheContextForOneCall) {
  const std::vector<uint8_t> data = Bytes("30 04 05 00 05 00");
  const auto len = static_cast<int32_t>(data.size());
  int32_t pos = 0;
  TDerSequenceContext seq;
  ASSERT_TRUE(DerOpenSequence(data.data(), len, pos, seq));
  ASSERT_TRUE(DerMoreElements(data.data(), len, pos, seq));
  TaTestNulls nulls;
  EXPECT_TRUE(DecodeInContext(nulls, data.data(), len, pos, seq));
  EXPECT_EQ(nulls.Count, 2);
  EXPECT_EQ(nulls.Context, nullptr);
  EXPECT_TRUE(DerContextExhausted(data.data(), len, pos, seq));
  EXPECT_EQ(pos, len);

  // A child that reads one element leaves the rest for the parent's check.
  pos = 2;
  seq = {2, 4, true};
  TaTestSHA1 one;
  EXPECT_TRUE(DecodeInContext(one, data.data(), len, pos, seq));
  EXPECT_FALSE(DerContextExhausted(data.data(), len, pos, seq));
}

}  // namespace
