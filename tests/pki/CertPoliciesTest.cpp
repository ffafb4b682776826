// Certificate policies with their qualifiers, CRL distribution points in the tagging of
// RFC 5280 and in the EXPLICIT forms of older programs, and QC statements per RFC 3739,
// read from hand-built DER and written back.
#include "pki/CertPolicies.h"

#include "tests/pki/DerTestSupport.h"
#include "tests/pki/ExtensionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Bytes;
using dertest::Hex;
using exttest::CheckCases;
using exttest::DecodeWhole;
using exttest::Oid;
using exttest::ReadValue;
using exttest::Tlv;

// Gives the hex of the ASCII bytes, in the same form that Tlv and Oid return, so that string
// contents can be spliced into hand-built DER.
std::string Text(const std::string& ascii) { return testsupport::ToHex(ascii); }

// These are the CPS-pointer and user-notice qualifier identifiers of RFC 5280. The cases below
// pick the qualifier's class by these OIDs, and an unlisted OID is kept as it is.
const std::string kCps = Oid("1.3.6.1.5.5.7.2.1");
const std::string kUnotice = Oid("1.3.6.1.5.5.7.2.2");
// A GeneralName of the uniformResourceIdentifier choice, [6] IMPLICIT, so the IA5String bytes
// follow the 0x86 tag directly. The tests use it as a full name and as a CRL issuer.
const std::string kUri = Tlv(0x86, Text("http://example.com/ca.crl"));
// A GeneralName of the directoryName choice, [4], wrapping a Name with one commonName "CA". The
// distribution point read below reports this as ChoiceTag 4.
const std::string kDirName = Tlv(0xA4, Tlv(0x30, Tlv(0x31, Tlv(0x30, Oid("2.5.4.3") + Tlv(0x0C, Text("CA"))))));
// A single commonName AttributeTypeAndValue. As the contents of [1] it is the
// nameRelativeToCRLIssuer choice in the IMPLICIT form. In the EXPLICIT form it is first wrapped in
// a SET (0x31).
const std::string kCrlAttribute = Tlv(0x30, Oid("2.5.4.3") + Tlv(0x0C, Text("CRL1")));

// A certificate policies value of one policy 1.2.3.4 with the qualifiers (hex of the
// PolicyQualifierInfos).
std::string Policy(const std::string& Qualifiers) {
  // The qualifier SEQUENCE is always written, even when Qualifiers is empty. An empty one is the
  // form that the "empty qualifier list" case shows is refused.
  return Tlv(0x30, Tlv(0x30, Oid("1.2.3.4") + Tlv(0x30, Qualifiers)));
}
// A PolicyQualifierInfo: the qualifier OID followed by its value. An empty Value leaves only the
// OID, which the "qualifier without a value" case accepts.
std::string Qualifier(const std::string& OidHex, const std::string& Value) { return Tlv(0x30, OidHex + Value); }


// Each case names the extension OID, the value's hex, and whether it must be accepted. A fifth
// entry, where given, is the encoding expected on writing back in place of the input. Note the
// string types: a CPS pointer must be an IA5String, and explicit text as UTF8String or BMPString
// passes while IA5String is refused.
TEST(CertPolicies, PoliciesReadAndWriteBack) {
  // A NoticeReference of organization "Org" (IA5String) and noticeNumbers 1 and 2. The read at the
  // end expects these as Organization and NoticeNumbers {1, 2}.
  const std::string noticeRef = Tlv(0x30, Tlv(0x16, Text("Org")) + Tlv(0x30, "02 01 01 02 01 02"));
  // The order of fields matters: explicit text before the notice reference is refused. Anything
  // after the qualifier's value, or a policy identifier that is not an OID, also fails. An
  // indefinite-length qualifier reads but is written back with definite lengths.
  CheckCases({
      {"any policy", "2.5.29.32", Tlv(0x30, Tlv(0x30, Oid("2.5.29.32.0"))), true},
      {"no policies", "2.5.29.32", "30 00", true},
      {"CPS pointer", "2.5.29.32", Policy(Qualifier(kCps, Tlv(0x16, Text("http://cps.example/")))), true},
      {"CPS pointer as UTF8String", "2.5.29.32", Policy(Qualifier(kCps, Tlv(0x0C, Text("http://cps/")))), false},
      {"user notice with reference and text", "2.5.29.32",
       Policy(Qualifier(kUnotice, Tlv(0x30, noticeRef + Tlv(0x0C, Text("Notice"))))), true},
      {"user notice with the reference only", "2.5.29.32", Policy(Qualifier(kUnotice, Tlv(0x30, noticeRef))), true},
      {"user notice as BMPString", "2.5.29.32", Policy(Qualifier(kUnotice, Tlv(0x30, "1E 02 00 41"))), true},
      {"empty user notice", "2.5.29.32", Policy(Qualifier(kUnotice, "30 00")), true},
      {"user notice as IA5String", "2.5.29.32", Policy(Qualifier(kUnotice, Tlv(0x30, Tlv(0x16, Text("x"))))), false},
      {"user notice, text before reference", "2.5.29.32",
       Policy(Qualifier(kUnotice, Tlv(0x30, Tlv(0x0C, Text("t")) + noticeRef))), false},
      // Qualifier types without a class are kept with their values.
      {"unlisted qualifier", "2.5.29.32", Policy(Qualifier(Oid("1.2.3.9"), "04 02 AB CD")), true},
      {"listed OID that is not a qualifier", "2.5.29.32", Policy(Qualifier(Oid("2.5.4.3"), "0C 01 41")), true},
      {"qualifier without a value", "2.5.29.32", Policy(Qualifier(kCps, "")), true},
      {"CPS and unlisted qualifier", "2.5.29.32",
       Policy(Qualifier(kCps, Tlv(0x16, Text("a"))) + Qualifier(Oid("1.2.3.9"), "05 00")), true},
      // An indefinite-length PolicyQualifierInfo: the position moves on past its end.
      {"unlisted qualifier of indefinite length", "2.5.29.32",
       Tlv(0x30, Tlv(0x30, Oid("1.2.3.4") + "30 80 30 80" + Oid("1.2.3.9") + "04 01 00 00 00 00 00")), true,
       Policy(Qualifier(Oid("1.2.3.9"), "04 01 00"))},
      {"empty qualifier list", "2.5.29.32", Tlv(0x30, Tlv(0x30, Oid("1.2.3.4") + "30 00")), false},
      {"policy identifier not an OID", "2.5.29.32", Tlv(0x30, Tlv(0x30, "02 01 00")), false},
      {"value after the qualifier", "2.5.29.32", Policy(Qualifier(kCps, Tlv(0x16, Text("a")) + "05 00")), false},
  });

  // What a user notice holds.
  const auto policies = ReadValue<TceCertificatePolicies>(
      "2.5.29.32", Policy(Qualifier(kUnotice, Tlv(0x30, noticeRef + Tlv(0x0C, Text("Notice"))))));
  ASSERT_NE(policies, nullptr);
  ASSERT_EQ(policies->Policies.size(), 1u);
  ASSERT_EQ(policies->Policies[0]->Qualifiers.size(), 1u);
  // A qualifier under the user-notice OID must come back as a TpqUnotice. A null result here would
  // mean another class was chosen for it.
  const auto* notice = dynamic_cast<const TpqUnotice*>(policies->Policies[0]->Qualifiers[0].get());
  ASSERT_NE(notice, nullptr);
  // HasNoticeRef is set because the notice reference is present. The "reference only" case above
  // has it without ExplicitText.
  EXPECT_TRUE(notice->HasNoticeRef);
  EXPECT_EQ(notice->Organization, "Org");
  EXPECT_EQ(notice->NoticeNumbers, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(notice->ExplicitText, "Notice");
  // 12 is the UTF8String tag the text was read with. The tag is kept beside the text rather than
  // being fixed, which lets BMPString text (tag 30) be read too.
  EXPECT_EQ(notice->ExplicitTextTag, 12);
}

TEST(CertPolicies, DistributionPointsReadAndWriteBack) {
  // The RFC 5280 forms tag reasons as [1] IMPLICIT BIT STRING (0x81) and cRLIssuer as [2] holding
  // GeneralNames directly. The EXPLICIT cases add an inner BIT STRING or SEQUENCE and are still
  // accepted. Refused: an empty full name, a [2] name choice, both choices at once, reasons before
  // the name, and a reasons BIT STRING with no unused-bits octet.
  CheckCases({
      {"full name", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, kUri)))), true},
      // reasons [1] IMPLICIT BIT STRING (OpenSSL's 81) and cRLIssuer [2] IMPLICIT.
      {"reasons and CRL issuer", "2.5.29.31",
       Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, kUri)) + "81 02 05 60" + Tlv(0xA2, kDirName))), true},
      {"relative name", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA1, kCrlAttribute)))), true},
      {"CRL issuer only", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA2, kUri))), true},
      {"empty point", "2.5.29.31", "30 02 30 00", true},
      {"no points", "2.5.29.31", "30 00", true},
      // The EXPLICIT forms older programs wrote read too, and are written back so.
      {"EXPLICIT reasons, CRL issuer and full name", "2.5.29.31",
       Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x30, kUri))) + Tlv(0xA1, "03 02 05 60") +
                               Tlv(0xA2, Tlv(0x30, kDirName)))),
       true},
      {"EXPLICIT relative name", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA1, Tlv(0x31, kCrlAttribute))))),
       true},
      {"freshest CRL", "2.5.29.46", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, kUri)))), true},
      {"empty full name", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, "A0 00"))), false},
      {"unknown name choice", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA2, kUri)))), false},
      {"two name choices", "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, kUri) + Tlv(0xA1, kCrlAttribute)))),
       false},
      {"reasons before the name", "2.5.29.31", Tlv(0x30, Tlv(0x30, "81 02 05 60" + Tlv(0xA0, Tlv(0xA0, kUri)))), false},
      {"reasons without a bit octet", "2.5.29.31", Tlv(0x30, Tlv(0x30, "81 00")), false},
  });

  // This point has a relative name, reasons and a CRL issuer together, so the read fills all three
  // fields of one TDistributionPoint.
  const auto points = ReadValue<TceCRLDistributionPoints>(
      "2.5.29.31", Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA1, kCrlAttribute)) + "81 02 05 60" + Tlv(0xA2, kDirName))));
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(points->Points.size(), 1u);
  const TDistributionPoint& point = *points->Points[0];
  // The [1] choice fills RelativeName, not a full name; its one attribute is kCrlAttribute.
  ASSERT_NE(point.RelativeName, nullptr);
  ASSERT_EQ(point.RelativeName->Attributes.size(), 1u);
  EXPECT_TRUE(point.HasReasons);
  // The reasons bytes 05 60 split into 5 unused bits and a single data byte 60.
  EXPECT_EQ(point.Reasons.UnusedBits, 5);
  EXPECT_EQ(Hex(point.Reasons.Data), "60");
  ASSERT_NE(point.CRLIssuer, nullptr);
  // kDirName's [4] tag is read as a directoryName, so the issuer's first name reports choice 4.
  EXPECT_EQ(point.CRLIssuer->Names[0]->ChoiceTag(), 4u);

  // Built by the program: the RFC 5280 tagging.
  TDistributionPoint made;
  // One data byte 0x80 with 1 unused bit. On writing, this becomes the reasons content 01 80, with
  // a length of 2.
  made.HasReasons = true;
  made.Reasons.UnusedBits = 1;
  made.Reasons.Data = foundation::TSecureBytes("\x80", 1);
  // No DistributionPointName is set, so the encoding below starts with reasons and carries no [0].
  made.CRLIssuer = std::make_unique<TX509GeneralNames>();
  {
    // ReadGeneralName turns the bytes of kUri into a name object, starting at offset 0, and moves
    // pos past it.
    int32_t pos = 0;
    const std::vector<uint8_t> uri = Bytes(kUri);
    made.CRLIssuer->Names.push_back(ReadGeneralName(uri.data(), static_cast<int32_t>(uri.size()), pos));
  }
  // A point built in code is written in the RFC 5280 tagging: 81 02 01 80 for reasons, then [2]
  // directly around the URI, with no EXPLICIT wrappers.
  EXPECT_EQ(Hex(made.Encode()), Hex(Bytes(Tlv(0x30, "81 02 01 80" + Tlv(0xA2, kUri)))));
}

TEST(CertPolicies, QcStatementsReadAndWriteBack) {
  // A MonetaryValue with its currency as a PrintableString "EUR", amount 03 E8 and exponent 0. The
  // read at the end expects Amount 1000 and Exponent 0.
  const std::string euro = Tlv(0x30, Tlv(0x13, Text("EUR")) + "02 02 03 E8 02 01 00");
  // The same structure, but the currency is an INTEGER instead of a string, then the amount and
  // the exponent 2. This form is accepted both as a QC statement and as an attribute.
  const std::string numeric = Tlv(0x30, "02 02 03 D2 02 01 64 02 01 02");
  // SemanticsInformation: a semantics identifier followed by a SEQUENCE of registration-authority
  // names, here one dNSName ([2], 0x82). The case after it shows the identifier alone also reads.
  const std::string semantics = Tlv(0x30, Oid("0.4.0.194121.1.1") + Tlv(0x30, Tlv(0x82, Text("ra.example"))));
  // Statements that take no information (compliance, SSCD, unlisted OIDs) are refused when
  // information follows. Unlike certificate policies, an empty statements SEQUENCE is refused. A
  // currency that is neither INTEGER nor PrintableString, and a monetary value without its
  // exponent, also fail. MonetaryValue also reads on its own under its attribute OIDs.
  CheckCases({
      {"compliance and limit value", "1.3.6.1.5.5.7.1.3",
       Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.1")) + Tlv(0x30, Oid("0.4.0.1862.1.2") + euro)), true},
      {"limit value in a numeric currency", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.2") + numeric)),
       true},
      {"semantics information", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.11.2") + semantics)), true},
      {"semantics information, identifier only", "1.3.6.1.5.5.7.1.3",
       Tlv(0x30, Tlv(0x30, Oid("1.3.6.1.5.5.7.11.2") + Tlv(0x30, Oid("0.4.0.194121.1.2")))), true},
      {"SSCD statement", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.4"))), true},
      {"national compliance", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("1.2.804.2.1.1.1.2.1"))), true},
      {"unlisted statement without information", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("1.2.3.4.5"))), true},
      {"SSCD statement with information", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.4") + "30 00")),
       false},
      {"compliance with information", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.1") + "05 00")),
       false},
      {"unlisted statement with information", "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("1.2.3.4.5") + "02 01 00")),
       false},
      // The class registered for the identifier must be a statement information class:
      // an extension OID is refused before anything is decoded.
      {"extension as statement information", "1.3.6.1.5.5.7.1.3",
       Tlv(0x30, Tlv(0x30, Oid("2.5.29.9") + Tlv(0x30, Tlv(0x30, Oid("2.5.4.3") + "31 03 0C 01 41")))), false},
      {"no statements", "1.3.6.1.5.5.7.1.3", "30 00", false},
      {"currency of another type", "1.3.6.1.5.5.7.1.3",
       Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.2") + Tlv(0x30, "01 01 FF 02 01 01 02 01 00"))), false},
      {"monetary value as an attribute", "1.2.840.10052.1.1", numeric, true},
      {"limit value as an attribute", "0.4.0.1862.1.2", euro, true},
      {"monetary value without exponent", "1.2.840.10052.1.1", Tlv(0x30, "02 02 03 D2 02 01 64"), false},
  });

  // Two statements: the compliance statement without information, then a limit value carrying
  // euro.
  const auto statements = ReadValue<TceQcStatements>(
      "1.3.6.1.5.5.7.1.3", Tlv(0x30, Tlv(0x30, Oid("0.4.0.1862.1.1")) + Tlv(0x30, Oid("0.4.0.1862.1.2") + euro)));
  ASSERT_NE(statements, nullptr);
  ASSERT_EQ(statements->Statements.size(), 2u);
  // A statement with no information keeps Info null rather than an empty object.
  EXPECT_EQ(statements->Statements[0]->Info, nullptr);
  const auto* limit = dynamic_cast<const TQcEuLimitValue*>(statements->Statements[1]->Info.get());
  ASSERT_NE(limit, nullptr);
  // CurrencyChoice records the tag the currency was read with: 19, the PrintableString of euro.
  // The numeric case would record the INTEGER tag instead.
  EXPECT_EQ(limit->CurrencyChoice, 19);
  EXPECT_EQ(limit->AlphabeticCode, "EUR");
  EXPECT_EQ(limit->Amount, 1000);
  EXPECT_EQ(limit->Exponent, 0);
}

}  // namespace
