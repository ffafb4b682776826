// The table source of the OID table, the OID class registry and the GeneralName class
// table: constant data, derived and checked at compile time.
//
// Each row of kOidRows is one OID table entry, in index order (the index stands in
// the comment): its dotted text ("M" stands for kMakerPrivateArc), the name of the
// class that stands for it where it has one of its own, and the class the registry
// holds for it. kNotBuilt marks the classes that are not built yet: the registry holds
// the placeholder for them until they are, and for good for the rows without a name.
//
// Registering a class built for an entry: include its header below and, in its row,
// put Registered<TheClass>() in place of kNotBuilt:
//     {"1.2.840.113549.1.7.1", "TctData", Registered<TctData>()},            // 125
// The build then checks the row: the class is a concrete TsmIdentifiedObject, carries
// the row's name and answers the row's index as its OidIndex. A GeneralName class goes
// into kGeneralNameSlots the same way, with GeneralNameClass<TheClass>() (a concrete
// TsmPrimitive of the slot's name).
#include "pki/OidTableData.h"

#include "pki/Attributes.h"
#include "pki/BlockCipher.h"
#include "pki/CertExtensions.h"
#include "pki/CertPolicies.h"
#include "pki/ContentTypes.h"
#include "pki/FriendlyName.h"
#include "pki/GeneralName.h"
#include "pki/GostAlgorithms.h"
#include "pki/HashPrimitive.h"
#include "pki/IdentifiedObject.h"
#include "pki/KeyAgreement.h"
#include "pki/LocalKeyId.h"
#include "pki/NameAttributes.h"
#include "pki/OidTable.h"
#include "pki/OtherContentTypes.h"
#include "pki/PbeCipher.h"
#include "pki/PublicKeyAlgorithms.h"
#include "pki/SafeBags.h"
#include "pki/SignatureAlgorithm.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace pki::oidtable {
namespace {

// A class a table names. The checks rest on types and on the Built flag, not on
// comparing descriptor addresses, which constant evaluation under
// UndefinedBehaviorSanitizer does not allow.
struct TTableClass {
  // Descriptor of the class, null in kNotBuilt. RegisteredClass dereferences it only when Built is
  // set, while GeneralNameSlotClass hands it out as it is, so a GeneralName slot that is not built
  // answers null to GeneralNameClassOfTag.
  const TClass* Class = nullptr;
  // Set to true only by Registered and GeneralNameClass. RegisteredClass and both compile-time
  // checks branch on this flag rather than on the pointer, so adding a class to a row changes
  // exactly what they test.
  bool Built = false;
};

// The default of every row and slot that names no built class: a null descriptor and Built false.
// RegisteredClass answers TsmIdentifiedObjectUnimplemented::Class for such a row, which
// ClassOfOidIndex reports through ParseFailed, and CheckRegistry and CheckGeneralNameSlots skip
// it.
constexpr TTableClass kNotBuilt{};

// Consteval, so every use is evaluated during the build and a class that fails the assertions
// below stops compilation at the row that names it. The row keeps only the descriptor address and
// the flag; whether the class carries the row's name and answers the row's position as OidIndex is
// checked afterwards by CheckRegistry, which is the only place that knows the position.
template <class T>
consteval TTableClass Registered() {
  // The same rule TOidClassOverride enforces at run time, applied here to the constant rows.
  static_assert(std::is_base_of_v<TsmIdentifiedObject, T>, "a registered class is a TsmIdentifiedObject");
  // DerReadRegisteredClass refuses abstract classes at run time, so an abstract class in a row
  // would only make its OID unreadable; the assertion turns that into a build error instead.
  static_assert(!std::is_abstract_v<T>, "a registered class is concrete");
  // T::Class is the static descriptor of T; its address is a constant expression, so it can be
  // stored in the constexpr rows.
  return {&T::Class, true};
}

// The same construction for the GeneralName slots, whose classes descend from TsmPrimitive instead
// of TsmIdentifiedObject and are found by context tag, not by OID index.
template <class T>
consteval TTableClass GeneralNameClass() {
  // A class outside TsmPrimitive cannot be named in a GeneralName slot.
  static_assert(std::is_base_of_v<TsmPrimitive, T>, "a GeneralName class is a TsmPrimitive");
  // An abstract class in a slot would hand GeneralNameClassOfTag callers a class they cannot
  // create an object of.
  static_assert(!std::is_abstract_v<T>, "a GeneralName class is concrete");
  return {&T::Class, true};
}

// One row per table entry. The row's position in kOidRows is its OID index, so inserting or
// removing a row shifts the index of every later row; CheckRegistry then demands that each
// registered class past the change answers the new position as its OidIndex. The binary search in
// OidIndexOfArcs also relies on the rows staying in ascending arc order, so a new row must be
// placed where its arcs sort, with a longer OID after the prefixes it extends.
struct TOidRow {
  // Dotted decimal text, or "M." followed by the arcs below kMakerPrivateArc; ForEachArc turns it
  // into arcs at compile time and stops the build on anything else, such as an empty arc or a
  // letter.
  std::string_view Oid;
  // Empty for an OID without a class of its own. DesignatedClassName answers it even while Class
  // is still kNotBuilt, so a row can carry its class's name before the class exists.
  std::string_view ClassName = {};
  // Defaulted so that a row written with only its text, as most rows are, registers the
  // placeholder.
  TTableClass Class = kNotBuilt;
};

// clang-format off
constexpr TOidRow kOidRows[] = {
    {"0.4.0.1733.1.4.1"},                                                    // 0
    {"0.4.0.1862.1.1", "TQcEuCompliance", Registered<TQcEuCompliance>()},    // 1
    {"0.4.0.1862.1.2", "TQcEuLimitValue", Registered<TQcEuLimitValue>()},    // 2
    {"0.4.0.1862.1.3"},                                                      // 3
    {"0.4.0.1862.1.4"},                                                      // 4
    {"1.2.616.1.101.3.1.1.1"},                                               // 5
    {"1.2.616.1.101.3.1.1.2", "TplGovSubjectSignatureType", Registered<TplGovSubjectSignatureType>()}, // 6
    {"1.2.616.1.113527.2.4.1.1"},                                            // 7
    {"1.2.643.2.2.3", "TaGostR341194_GostR34102001", Registered<TaGostR341194_GostR34102001>()}, // 8
    {"1.2.643.2.2.9", "TaGostR341194", Registered<TaGostR341194>()},         // 9
    {"1.2.643.2.2.19", "TaGostR34102001", Registered<TaGostR34102001>()},    // 10
    {"1.2.643.2.2.30.1"},                                                    // 11
    {"1.2.643.2.2.32.0"},                                                    // 12
    {"1.2.643.2.2.32.2"},                                                    // 13
    {"1.2.643.2.2.32.3"},                                                    // 14
    {"1.2.643.2.2.32.4"},                                                    // 15
    {"1.2.643.2.2.32.5"},                                                    // 16
    {"1.2.643.2.2.33.1"},                                                    // 17
    {"1.2.643.2.2.33.2"},                                                    // 18
    {"1.2.643.2.2.33.3"},                                                    // 19
    {"1.2.643.2.2.35.1"},                                                    // 20
    {"1.2.643.2.2.35.2"},                                                    // 21
    {"1.2.643.2.2.35.3"},                                                    // 22
    {"1.2.643.2.2.36.0"},                                                    // 23
    {"1.2.643.2.2.36.1"},                                                    // 24
    {"1.2.804.2.1.1.1.1.1.1", "Tgost28147ecb_UA", Registered<Tgost28147ecb_UA>()}, // 25
    {"1.2.804.2.1.1.1.1.1.2", "Tgost28147ofb_UA", Registered<Tgost28147ofb_UA>()}, // 26
    {"1.2.804.2.1.1.1.1.1.3", "Tgost28147cfb_UA", Registered<Tgost28147cfb_UA>()}, // 27
    {"1.2.804.2.1.1.1.1.1.4", "Tgost28147mac_UA", Registered<Tgost28147mac_UA>()}, // 28
    {"1.2.804.2.1.1.1.1.2"},                                                 // 29
    {"1.2.804.2.1.1.1.1.2.1", "TaGOST34311", Registered<TaGOST34311>()},     // 30
    {"1.2.804.2.1.1.1.1.3"},                                                 // 31
    {"1.2.804.2.1.1.1.1.3.1"},                                               // 32
    {"1.2.804.2.1.1.1.1.3.1.1", "TaGOST34311_DSTU4145_Little_Endian", Registered<TaGOST34311_DSTU4145_Little_Endian>()}, // 33
    {"1.2.804.2.1.1.1.1.3.1.1.1"},                                           // 34
    {"1.2.804.2.1.1.1.1.3.1.1.1.1", "TaGOST34311_DSTU4145_Big_Endian", Registered<TaGOST34311_DSTU4145_Big_Endian>()}, // 35
    {"1.2.804.2.1.1.1.1.3.1.1.2"},                                           // 36
    {"1.2.804.2.1.1.1.1.3.1.1.2.0"},                                         // 37
    {"1.2.804.2.1.1.1.1.3.1.1.2.1"},                                         // 38
    {"1.2.804.2.1.1.1.1.3.1.1.2.2"},                                         // 39
    {"1.2.804.2.1.1.1.1.3.1.1.2.3"},                                         // 40
    {"1.2.804.2.1.1.1.1.3.1.1.2.4"},                                         // 41
    {"1.2.804.2.1.1.1.1.3.1.1.2.5"},                                         // 42
    {"1.2.804.2.1.1.1.1.3.1.1.2.6"},                                         // 43
    {"1.2.804.2.1.1.1.1.3.1.1.2.7"},                                         // 44
    {"1.2.804.2.1.1.1.1.3.1.1.2.8"},                                         // 45
    {"1.2.804.2.1.1.1.1.3.1.1.2.9"},                                         // 46
    {"1.2.804.2.1.1.1.1.3.1.1.2.10"},                                        // 47
    {"1.2.804.2.1.1.1.1.3.1.1.2.11"},                                        // 48
    {"1.2.804.2.1.1.1.1.3.1.2"},                                             // 49
    {"1.2.804.2.1.1.1.1.3.1.2.1"},                                           // 50
    {"1.2.804.2.1.1.1.1.3.1.2.2"},                                           // 51
    {"1.2.804.2.1.1.1.1.3.1.2.2.0"},                                         // 52
    {"1.2.804.2.1.1.1.1.3.1.2.2.1"},                                         // 53
    {"1.2.804.2.1.1.1.1.3.1.2.2.2"},                                         // 54
    {"1.2.804.2.1.1.1.1.3.1.2.2.3"},                                         // 55
    {"1.2.804.2.1.1.1.1.3.1.2.2.4"},                                         // 56
    {"1.2.804.2.1.1.1.2.1", "TpqUaQcCompliance", Registered<TpqUaQcCompliance>()}, // 57
    {"1.2.804.2.1.1.1.2.2"},                                                 // 58
    {"1.2.804.2.1.1.1.3.9"},                                                 // 59
    {"1.2.804.2.1.1.1.11.1.4.1.1", "TceUaDRFO", Registered<TceUaDRFO>()},    // 60
    {"1.2.804.2.1.1.1.11.1.4.2.1", "Tna_UaEDRPOU", Registered<Tna_UaEDRPOU>()}, // 61
    {"1.2.840.10040.4.1", "TaDSA", Registered<TaDSA>()},                     // 62
    {"1.2.840.10040.4.3", "TaDSAwithSHA1", Registered<TaDSAwithSHA1>()},     // 63
    {"1.2.840.10045.2.1", "TCerticomEllipticCurve", Registered<TCerticomEllipticCurve>()}, // 64
    {"1.2.840.10045.3.0.1"},                                                 // 65
    {"1.2.840.10045.3.0.2"},                                                 // 66
    {"1.2.840.10045.3.0.3"},                                                 // 67
    {"1.2.840.10045.3.0.4"},                                                 // 68
    {"1.2.840.10045.3.0.5"},                                                 // 69
    {"1.2.840.10045.3.0.6"},                                                 // 70
    {"1.2.840.10045.3.0.7"},                                                 // 71
    {"1.2.840.10045.3.0.8"},                                                 // 72
    {"1.2.840.10045.3.0.9"},                                                 // 73
    {"1.2.840.10045.3.0.10"},                                                // 74
    {"1.2.840.10045.3.0.11"},                                                // 75
    {"1.2.840.10045.3.0.12"},                                                // 76
    {"1.2.840.10045.3.0.13"},                                                // 77
    {"1.2.840.10045.3.0.14"},                                                // 78
    {"1.2.840.10045.3.0.15"},                                                // 79
    {"1.2.840.10045.3.0.16"},                                                // 80
    {"1.2.840.10045.3.0.17"},                                                // 81
    {"1.2.840.10045.3.0.18"},                                                // 82
    {"1.2.840.10045.3.0.19"},                                                // 83
    {"1.2.840.10045.3.0.20"},                                                // 84
    {"1.2.840.10045.3.1.1"},                                                 // 85
    {"1.2.840.10045.3.1.2"},                                                 // 86
    {"1.2.840.10045.3.1.3"},                                                 // 87
    {"1.2.840.10045.3.1.4"},                                                 // 88
    {"1.2.840.10045.3.1.5"},                                                 // 89
    {"1.2.840.10045.3.1.6"},                                                 // 90
    {"1.2.840.10045.3.1.7"},                                                 // 91
    {"1.2.840.10045.4.1", "Tasha1ECDSA", Registered<Tasha1ECDSA>()},         // 92
    {"1.2.840.10045.4.3.1", "Tasha224ECDSA", Registered<Tasha224ECDSA>()},   // 93
    {"1.2.840.10045.4.3.2", "Tasha256ECDSA", Registered<Tasha256ECDSA>()},   // 94
    {"1.2.840.10045.4.3.3", "Tasha384ECDSA", Registered<Tasha384ECDSA>()},   // 95
    {"1.2.840.10045.4.3.4", "Tasha512ECDSA", Registered<Tasha512ECDSA>()},   // 96
    {"1.2.840.10046.2.1", "TaDhPublicNumber", Registered<TaDhPublicNumber>()}, // 97
    {"1.2.840.10052.1.1", "TX945MonetaryValue", Registered<TX945MonetaryValue>()}, // 98
    {"1.2.840.113533.7.66.10"},                                              // 99
    {"1.2.840.113533.7.66.15"},                                              // 100
    {"1.2.840.113549"},                                                      // 101
    {"1.2.840.113549.1"},                                                    // 102
    {"1.2.840.113549.1.1"},                                                  // 103
    {"1.2.840.113549.1.1.1", "TaRSA", Registered<TaRSA>()},                  // 104
    {"1.2.840.113549.1.1.2", "Tamd2RSA", Registered<Tamd2RSA>()},            // 105
    {"1.2.840.113549.1.1.4", "Tamd5RSA", Registered<Tamd5RSA>()},            // 106
    {"1.2.840.113549.1.1.5", "Tasha1RSA", Registered<Tasha1RSA>()},          // 107
    {"1.2.840.113549.1.1.7"},                                                // 108
    {"1.2.840.113549.1.1.8"},                                                // 109
    {"1.2.840.113549.1.1.9"},                                                // 110
    {"1.2.840.113549.1.1.11", "Tasha256RSA", Registered<Tasha256RSA>()},     // 111
    {"1.2.840.113549.1.1.12", "Tasha384RSA", Registered<Tasha384RSA>()},     // 112
    {"1.2.840.113549.1.1.13", "Tasha512RSA", Registered<Tasha512RSA>()},     // 113
    {"1.2.840.113549.1.1.14", "Tasha224RSA", Registered<Tasha224RSA>()},     // 114
    {"1.2.840.113549.1.5"},                                                  // 115
    {"1.2.840.113549.1.5.1", "Ta12MD2AndDES_CBC", Registered<Ta12MD2AndDES_CBC>()}, // 116
    {"1.2.840.113549.1.5.3", "Ta12MD5AndDES_CBC", Registered<Ta12MD5AndDES_CBC>()}, // 117
    {"1.2.840.113549.1.5.4", "Ta12MD2And64BitRC2_CBC", Registered<Ta12MD2And64BitRC2_CBC>()}, // 118
    {"1.2.840.113549.1.5.6", "Ta12MD5And64BitRC2_CBC", Registered<Ta12MD5And64BitRC2_CBC>()}, // 119
    {"1.2.840.113549.1.5.10", "Ta12SHA1AndDES_CBC", Registered<Ta12SHA1AndDES_CBC>()}, // 120
    {"1.2.840.113549.1.5.11"},                                               // 121
    {"1.2.840.113549.1.5.12"},                                               // 122
    {"1.2.840.113549.1.5.13"},                                               // 123
    {"1.2.840.113549.1.5.14"},                                               // 124
    {"1.2.840.113549.1.7.1", "TctData", Registered<TctData>()},              // 125
    {"1.2.840.113549.1.7.2", "TctSignedData", Registered<TctSignedData>()},  // 126
    {"1.2.840.113549.1.7.3", "TctEnvelopedData", Registered<TctEnvelopedData>()}, // 127
    {"1.2.840.113549.1.7.5", "TctDigestedData", Registered<TctDigestedData>()}, // 128
    {"1.2.840.113549.1.7.6", "TctEncryptedData", Registered<TctEncryptedData>()}, // 129
    {"1.2.840.113549.1.9"},                                                  // 130
    {"1.2.840.113549.1.9.0"},                                                // 131
    {"1.2.840.113549.1.9.1", "Tna_emailAddress", Registered<Tna_emailAddress>()}, // 132
    {"1.2.840.113549.1.9.2", "Tna_unstructuredName", Registered<Tna_unstructuredName>()}, // 133
    {"1.2.840.113549.1.9.3", "Ta_contentType", Registered<Ta_contentType>()}, // 134
    {"1.2.840.113549.1.9.4", "Ta_messageDigest", Registered<Ta_messageDigest>()}, // 135
    {"1.2.840.113549.1.9.5", "Ta_signingTime", Registered<Ta_signingTime>()}, // 136
    {"1.2.840.113549.1.9.6", "Ta_counterSignature", Registered<Ta_counterSignature>()}, // 137
    {"1.2.840.113549.1.9.7"},                                                // 138
    {"1.2.840.113549.1.9.8", "Tna_unstructuredAddress", Registered<Tna_unstructuredAddress>()}, // 139
    {"1.2.840.113549.1.9.9"},                                                // 140
    {"1.2.840.113549.1.9.10", "Ta_issuerAndSerialNumber", Registered<Ta_issuerAndSerialNumber>()}, // 141
    {"1.2.840.113549.1.9.12", "Ta_EncryptionPublicKey", Registered<Ta_EncryptionPublicKey>()}, // 142
    {"1.2.840.113549.1.9.13", "Tna_signingDescription", Registered<Tna_signingDescription>()}, // 143
    {"1.2.840.113549.1.9.14", "TextensionRequest", Registered<TextensionRequest>()}, // 144
    {"1.2.840.113549.1.9.15", "Ta_smimeCapabilities", Registered<Ta_smimeCapabilities>()}, // 145
    {"1.2.840.113549.1.9.16"},                                               // 146
    {"1.2.840.113549.1.9.16.1.1"},                                           // 147
    {"1.2.840.113549.1.9.16.1.2", "TctAuthenticatedData", Registered<TctAuthenticatedData>()}, // 148
    {"1.2.840.113549.1.9.16.1.3", "TctPublishCert", Registered<TctPublishCert>()}, // 149
    {"1.2.840.113549.1.9.16.1.4", "TctTSTInfo", Registered<TctTSTInfo>()},   // 150
    {"1.2.840.113549.1.9.16.1.6"},                                           // 151
    {"1.2.840.113549.1.9.16.1.7"},                                           // 152
    {"1.2.840.113549.1.9.16.1.8"},                                           // 153
    {"1.2.840.113549.1.9.16.1.9", "TctCompressedData", Registered<TctCompressedData>()}, // 154
    {"1.2.840.113549.1.9.16.2"},                                             // 155
    {"1.2.840.113549.1.9.16.2.1", "Ta_receiptRequest", Registered<Ta_receiptRequest>()}, // 156
    {"1.2.840.113549.1.9.16.2.2", "Ta_eSSSecurityLabel", Registered<Ta_eSSSecurityLabel>()}, // 157
    {"1.2.840.113549.1.9.16.2.3", "Ta_mlExpansionHistory", Registered<Ta_mlExpansionHistory>()}, // 158
    {"1.2.840.113549.1.9.16.2.4", "Ta_contentHints", Registered<Ta_contentHints>()}, // 159
    {"1.2.840.113549.1.9.16.2.5", "Ta_msgSigDigest", Registered<Ta_msgSigDigest>()}, // 160
    {"1.2.840.113549.1.9.16.2.6"},                                           // 161
    {"1.2.840.113549.1.9.16.2.7", "Ta_contentIdentifier", Registered<Ta_contentIdentifier>()}, // 162
    {"1.2.840.113549.1.9.16.2.8"},                                           // 163
    {"1.2.840.113549.1.9.16.2.9", "Ta_equivalentLabel", Registered<Ta_equivalentLabel>()}, // 164
    {"1.2.840.113549.1.9.16.2.10", "Ta_contentReference", Registered<Ta_contentReference>()}, // 165
    {"1.2.840.113549.1.9.16.2.11", "Ta_sMIMEEncryptionKeyPreference", Registered<Ta_sMIMEEncryptionKeyPreference>()}, // 166
    {"1.2.840.113549.1.9.16.2.12", "Ta_signingCertificate", Registered<Ta_signingCertificate>()}, // 167
    {"1.2.840.113549.1.9.16.2.13"},                                          // 168
    {"1.2.840.113549.1.9.16.2.14", "Ta_signatureTimeStampToken", Registered<Ta_signatureTimeStampToken>()}, // 169
    {"1.2.840.113549.1.9.16.2.15", "Ta_ets_sigPolicyId", Registered<Ta_ets_sigPolicyId>()}, // 170
    {"1.2.840.113549.1.9.16.2.16"},                                          // 171
    {"1.2.840.113549.1.9.16.2.17"},                                          // 172
    {"1.2.840.113549.1.9.16.2.18"},                                          // 173
    {"1.2.840.113549.1.9.16.2.19"},                                          // 174
    {"1.2.840.113549.1.9.16.2.20"},                                          // 175
    {"1.2.840.113549.1.9.16.2.21"},                                          // 176
    {"1.2.840.113549.1.9.16.2.22"},                                          // 177
    {"1.2.840.113549.1.9.16.2.23"},                                          // 178
    {"1.2.840.113549.1.9.16.2.24"},                                          // 179
    {"1.2.840.113549.1.9.16.2.25"},                                          // 180
    {"1.2.840.113549.1.9.16.2.26"},                                          // 181
    {"1.2.840.113549.1.9.16.2.27"},                                          // 182
    {"1.2.840.113549.1.9.16.2.28"},                                          // 183
    {"1.2.840.113549.1.9.16.2.29"},                                          // 184
    {"1.2.840.113549.1.9.16.2.30"},                                          // 185
    {"1.2.840.113549.1.9.16.2.31"},                                          // 186
    {"1.2.840.113549.1.9.16.2.32"},                                          // 187
    {"1.2.840.113549.1.9.16.2.41"},                                          // 188
    {"1.2.840.113549.1.9.16.2.46", "Ta_binarySigningTime", Registered<Ta_binarySigningTime>()}, // 189
    {"1.2.840.113549.1.9.16.3.5", "TaESDH", Registered<TaESDH>()},           // 190
    {"1.2.840.113549.1.9.16.3.6", "TaCMS3DESwrap", Registered<TaCMS3DESwrap>()}, // 191
    {"1.2.840.113549.1.9.16.3.7", "TaCMSRC2wrap", Registered<TaCMSRC2wrap>()}, // 192
    {"1.2.840.113549.1.9.16.3.8", "TzlibCompress", Registered<TzlibCompress>()}, // 193
    {"1.2.840.113549.1.9.16.3.10"},                                          // 194
    {"1.2.840.113549.1.9.16.5.1", "TspqEtsUri", Registered<TspqEtsUri>()},   // 195
    {"1.2.840.113549.1.9.16.5.2", "TspqEtsUnotice", Registered<TspqEtsUnotice>()}, // 196
    {"1.2.840.113549.1.9.16.6.1"},                                           // 197
    {"1.2.840.113549.1.9.16.6.2"},                                           // 198
    {"1.2.840.113549.1.9.16.6.3"},                                           // 199
    {"1.2.840.113549.1.9.16.6.4"},                                           // 200
    {"1.2.840.113549.1.9.16.6.5"},                                           // 201
    {"1.2.840.113549.1.9.16.6.6"},                                           // 202
    {"1.2.840.113549.1.9.20", "Ta_friendlyName", Registered<Ta_friendlyName>()}, // 203
    {"1.2.840.113549.1.9.21", "Ta_localKeyId", Registered<Ta_localKeyId>()}, // 204
    {"1.2.840.113549.1.9.22"},                                               // 205
    {"1.2.840.113549.1.9.22.1", "TCertBag_x509Certificate", Registered<TCertBag_x509Certificate>()}, // 206
    {"1.2.840.113549.1.9.22.2", "TCertBag_sdsiCertificate", Registered<TCertBag_sdsiCertificate>()}, // 207
    {"1.2.840.113549.1.9.23"},                                               // 208
    {"1.2.840.113549.1.9.24"},                                               // 209
    {"1.2.840.113549.1.9.24.1"},                                             // 210
    {"1.2.840.113549.1.9.24.2"},                                             // 211
    {"1.2.840.113549.1.9.25"},                                               // 212
    {"1.2.840.113549.1.9.25.1"},                                             // 213
    {"1.2.840.113549.1.9.25.2"},                                             // 214
    {"1.2.840.113549.1.9.25.3"},                                             // 215
    {"1.2.840.113549.1.9.25.4"},                                             // 216
    {"1.2.840.113549.1.9.25.5"},                                             // 217
    {"1.2.840.113549.1.9.26"},                                               // 218
    {"1.2.840.113549.1.9.26.1"},                                             // 219
    {"1.2.840.113549.1.9.26.2"},                                             // 220
    {"1.2.840.113549.1.9.27"},                                               // 221
    {"1.2.840.113549.1.9.27.1"},                                             // 222
    {"1.2.840.113549.1.9.27.2"},                                             // 223
    {"1.2.840.113549.1.12"},                                                 // 224
    {"1.2.840.113549.1.12.1"},                                               // 225
    {"1.2.840.113549.1.12.1.1", "Ta12p128RC4", Registered<Ta12p128RC4>()},   // 226
    {"1.2.840.113549.1.12.1.2", "Ta12p40RC4", Registered<Ta12p40RC4>()},     // 227
    {"1.2.840.113549.1.12.1.3", "Ta12p3DES", Registered<Ta12p3DES>()},       // 228
    {"1.2.840.113549.1.12.1.4", "Ta12p2DES", Registered<Ta12p2DES>()},       // 229
    {"1.2.840.113549.1.12.1.5", "Ta12p128RC2", Registered<Ta12p128RC2>()},   // 230
    {"1.2.840.113549.1.12.1.6", "Ta12p40RC2", Registered<Ta12p40RC2>()},     // 231
    {"1.2.840.113549.1.12.10.1"},                                            // 232
    {"1.2.840.113549.1.12.10.1.1", "T12PkeyBag", Registered<T12PkeyBag>()},  // 233
    {"1.2.840.113549.1.12.10.1.2", "T12Ppkcs8ShroudedKeyBag", Registered<T12Ppkcs8ShroudedKeyBag>()}, // 234
    {"1.2.840.113549.1.12.10.1.3", "T12PcertBag", Registered<T12PcertBag>()}, // 235
    {"1.2.840.113549.1.12.10.1.4", "T12PcrlBag", Registered<T12PcrlBag>()},  // 236
    {"1.2.840.113549.1.12.10.1.5", "T12PsecretBag", Registered<T12PsecretBag>()}, // 237
    {"1.2.840.113549.1.12.10.1.6", "T12PsafeContentsBag", Registered<T12PsafeContentsBag>()}, // 238
    {"1.2.840.113549.2"},                                                    // 239
    {"1.2.840.113549.2.2", "TaMD2", Registered<TaMD2>()},                    // 240
    {"1.2.840.113549.2.5", "TaMD5", Registered<TaMD5>()},                    // 241
    {"1.2.840.113549.2.7", "TahMACSHA1", Registered<TahMACSHA1>()},          // 242
    {"1.2.840.113549.3"},                                                    // 243
    {"1.2.840.113549.3.2", "TaRC2cbc", Registered<TaRC2cbc>()},              // 244
    {"1.2.840.113549.3.7", "TaDesEde3Cbc", Registered<TaDesEde3Cbc>()},      // 245
    {"1.2.840.113549.3.9"},                                                  // 246
    {"1.3.6.1.4.1.188.7.1.1.2", "TaIDEAcbc", Registered<TaIDEAcbc>()},       // 247
    {"1.3.6.1.4.1.188.7.1.1.6"},                                             // 248
    {"1.3.6.1.4.1.311.2.1.4", "TctMicrosoftIndirectData", Registered<TctMicrosoftIndirectData>()}, // 249
    {"1.3.6.1.4.1.311.2.1.10"},                                              // 250
    {"1.3.6.1.4.1.311.2.1.11", "Ta_spcStatementType", Registered<Ta_spcStatementType>()}, // 251
    {"1.3.6.1.4.1.311.2.1.12", "Ta_spcSpOpusInfo", Registered<Ta_spcSpOpusInfo>()}, // 252
    {"1.3.6.1.4.1.311.2.1.14"},                                              // 253
    {"1.3.6.1.4.1.311.2.1.15"},                                              // 254
    {"1.3.6.1.4.1.311.2.1.18"},                                              // 255
    {"1.3.6.1.4.1.311.2.1.19"},                                              // 256
    {"1.3.6.1.4.1.311.2.1.20"},                                              // 257
    {"1.3.6.1.4.1.311.2.1.21"},                                              // 258
    {"1.3.6.1.4.1.311.2.1.22"},                                              // 259
    {"1.3.6.1.4.1.311.2.1.25"},                                              // 260
    {"1.3.6.1.4.1.311.2.1.26"},                                              // 261
    {"1.3.6.1.4.1.311.2.1.27", "TspcFinancialCriteria", Registered<TspcFinancialCriteria>()}, // 262
    {"1.3.6.1.4.1.311.2.1.28"},                                              // 263
    {"1.3.6.1.4.1.311.2.1.29"},                                              // 264
    {"1.3.6.1.4.1.311.2.1.30"},                                              // 265
    {"1.3.6.1.4.1.311.3.2.1", "TMicrosoftTimeStampRequest", Registered<TMicrosoftTimeStampRequest>()}, // 266
    {"1.3.6.1.4.1.311.16.4", "Ta_MicrosoftSMimeEncryptCert", Registered<Ta_MicrosoftSMimeEncryptCert>()}, // 267
    {"1.3.6.1.4.1.311.17.1", "Ta_LocalMachineKeyset", Registered<Ta_LocalMachineKeyset>()}, // 268
    {"1.3.6.1.4.1.311.20.2", "Ta_spcEnrollCerttypeExtension", Registered<Ta_spcEnrollCerttypeExtension>()}, // 269
    {"1.3.6.1.4.1.311.21.1", "Ta_spcCertSrvCaVersion", Registered<Ta_spcCertSrvCaVersion>()}, // 270
    {"M.2.2", "Ta_tokenRef", Registered<Ta_tokenRef>()},                     // 271
    {"M.2.3", "Ta_SenderEmail", Registered<Ta_SenderEmail>()},               // 272
    {"M.2.4", "Ta_RecipientEmail", Registered<Ta_RecipientEmail>()},         // 273
    {"M.3.1", "Tgost28147ecb_Orvisto", Registered<Tgost28147ecb_Orvisto>()}, // 274
    {"M.3.2", "Tgost28147ofb_Orvisto", Registered<Tgost28147ofb_Orvisto>()}, // 275
    {"M.3.3", "Tgost28147cfb_Orvisto", Registered<Tgost28147cfb_Orvisto>()}, // 276
    {"M.3.4", "Tgost28147mac_Orvisto", Registered<Tgost28147mac_Orvisto>()}, // 277
    {"M.3.10", "Ta12pGOST28147", Registered<Ta12pGOST28147>()},              // 278
    {"M.3.19"},                                                              // 279
    {"M.3.20", "TDhIitKdf_B", Registered<TDhIitKdf_B>()},                    // 280
    {"M.3.21", "TIitKeyWrap_B", Registered<TIitKeyWrap_B>()},                // 281
    {"M.3.22", "TDhIitKdf_D", Registered<TDhIitKdf_D>()},                    // 282
    {"M.3.23", "TIitKeyWrap_D", Registered<TIitKeyWrap_D>()},                // 283
    {"M.5.1", "TceSboxId", Registered<TceSboxId>()},                         // 284
    {"M.5.5.1", "TOrvistoEmailCertAssociation", Registered<TOrvistoEmailCertAssociation>()}, // 285
    {"M.6.1"},                                                               // 286
    {"1.3.6.1.4.1.19398.1.1.1.1"},                                           // 287
    {"1.3.6.1.4.1.19398.1.1.1.2", "TUAGOST28147KDP", Registered<TUAGOST28147KDP>()}, // 288
    {"1.3.6.1.4.1.19398.1.1.1.4"},                                           // 289
    {"1.3.6.1.4.1.19398.1.1.1.5"},                                           // 290
    {"1.3.6.1.4.1.19398.1.1.2.1", "T_IIT_csr_DSTU4145_SignKeyID", Registered<T_IIT_csr_DSTU4145_SignKeyID>()}, // 291
    {"1.3.6.1.4.1.19398.1.1.2.4", "T_IIT_csr_DSTU4145_DhKeyData", Registered<T_IIT_csr_DSTU4145_DhKeyData>()}, // 292
    {"1.3.6.1.4.1.19398.1.1.2.5", "T_IIT_csr_DSTU4145_DhKeyID", Registered<T_IIT_csr_DSTU4145_DhKeyID>()}, // 293
    {"1.3.6.1.4.1.19398.1.1.2.14", "T_IIT_attr_sign_ext_info", Registered<T_IIT_attr_sign_ext_info>()}, // 294
    {"1.3.6.1.4.1.19398.1.1.4.2", "T_1_3_6_1_4_1_19398_1_1_4_2", Registered<T_1_3_6_1_4_1_19398_1_1_4_2>()}, // 295
    {"1.3.6.1.4.1.19398.1.1.6.1"},                                           // 296
    {"1.3.6.1.4.1.19398.1.1.8.1"},                                           // 297
    {"1.3.6.1.4.1.27485.1.1.1.1"},                                           // 298
    {"1.3.6.1.4.1.27485.1.1.1.2"},                                           // 299
    {"1.3.6.1.4.1.27485.1.1.1.3"},                                           // 300
    {"1.3.6.1.4.1.27485.1.1.1.4"},                                           // 301
    {"1.3.6.1.4.1.27485.1.1.1.5"},                                           // 302
    {"1.3.6.1.5.5.7"},                                                       // 303
    {"1.3.6.1.5.5.7.1"},                                                     // 304
    {"1.3.6.1.5.5.7.1.1", "TceAuthorityInfoAccess", Registered<TceAuthorityInfoAccess>()}, // 305
    {"1.3.6.1.5.5.7.1.3", "TceQcStatements", Registered<TceQcStatements>()}, // 306
    {"1.3.6.1.5.5.7.1.12", "Ta_logotype", Registered<Ta_logotype>()},        // 307
    {"1.3.6.1.5.5.7.2"},                                                     // 308
    {"1.3.6.1.5.5.7.2.1", "TpqCPS", Registered<TpqCPS>()},                   // 309
    {"1.3.6.1.5.5.7.2.2", "TpqUnotice", Registered<TpqUnotice>()},           // 310
    {"1.3.6.1.5.5.7.3"},                                                     // 311
    {"1.3.6.1.5.5.7.3.1"},                                                   // 312
    {"1.3.6.1.5.5.7.3.2"},                                                   // 313
    {"1.3.6.1.5.5.7.3.3"},                                                   // 314
    {"1.3.6.1.5.5.7.3.4"},                                                   // 315
    {"1.3.6.1.5.5.7.3.5"},                                                   // 316
    {"1.3.6.1.5.5.7.3.6"},                                                   // 317
    {"1.3.6.1.5.5.7.3.7"},                                                   // 318
    {"1.3.6.1.5.5.7.3.8"},                                                   // 319
    {"1.3.6.1.5.5.7.3.9"},                                                   // 320
    {"1.3.6.1.5.5.7.3.10"},                                                  // 321
    {"1.3.6.1.5.5.7.3.13"},                                                  // 322
    {"1.3.6.1.5.5.7.3.14"},                                                  // 323
    {"1.3.6.1.5.5.7.3.15"},                                                  // 324
    {"1.3.6.1.5.5.7.3.16"},                                                  // 325
    {"1.3.6.1.5.5.7.3.17"},                                                  // 326
    {"1.3.6.1.5.5.7.9"},                                                     // 327
    {"1.3.6.1.5.5.7.9.1", "Tna_dateOfBirth", Registered<Tna_dateOfBirth>()}, // 328
    {"1.3.6.1.5.5.7.9.2", "Tna_placeOfBirth", Registered<Tna_placeOfBirth>()}, // 329
    {"1.3.6.1.5.5.7.9.3", "Tna_gender", Registered<Tna_gender>()},          // 330
    {"1.3.6.1.5.5.7.9.4", "Tna_countryOfCitizenship", Registered<Tna_countryOfCitizenship>()}, // 331
    {"1.3.6.1.5.5.7.9.5", "Tna_countryOfResidence", Registered<Tna_countryOfResidence>()}, // 332
    {"1.3.6.1.5.5.7.9.6", "Tna_countryObsolete", Registered<Tna_countryObsolete>()}, // 333
    {"1.3.6.1.5.5.7.11.1"},                                                  // 334
    {"1.3.6.1.5.5.7.11.2", "TSemanticsInformation", Registered<TSemanticsInformation>()}, // 335
    {"1.3.6.1.5.5.7.48"},                                                    // 336
    {"1.3.6.1.5.5.7.48.1"},                                                  // 337
    {"1.3.6.1.5.5.7.48.2"},                                                  // 338
    {"1.3.6.1.5.5.8.1.2"},                                                   // 339
    {"1.3.14.3.2.7", "TaDesCbc", Registered<TaDesCbc>()},                    // 340
    {"1.3.14.3.2.12", "TaOiwDsa", Registered<TaOiwDsa>()},                   // 341
    {"1.3.14.3.2.13", "TaDSAwithSHA", Registered<TaDSAwithSHA>()},           // 342
    {"1.3.14.3.2.26", "TaSHA1", Registered<TaSHA1>()},                       // 343
    {"1.3.14.3.2.29", "TaOIW_sha1RSA", Registered<TaOIW_sha1RSA>()},         // 344
    {"1.3.36.8.1.1"},                                                        // 345
    {"1.3.132.0.1"},                                                         // 346
    {"1.3.132.0.2"},                                                         // 347
    {"1.3.132.0.3"},                                                         // 348
    {"1.3.132.0.4"},                                                         // 349
    {"1.3.132.0.5"},                                                         // 350
    {"1.3.132.0.6"},                                                         // 351
    {"1.3.132.0.7"},                                                         // 352
    {"1.3.132.0.8"},                                                         // 353
    {"1.3.132.0.9"},                                                         // 354
    {"1.3.132.0.10"},                                                        // 355
    {"1.3.132.0.15"},                                                        // 356
    {"1.3.132.0.16"},                                                        // 357
    {"1.3.132.0.17"},                                                        // 358
    {"1.3.132.0.22"},                                                        // 359
    {"1.3.132.0.23"},                                                        // 360
    {"1.3.132.0.24"},                                                        // 361
    {"1.3.132.0.25"},                                                        // 362
    {"1.3.132.0.26"},                                                        // 363
    {"1.3.132.0.27"},                                                        // 364
    {"1.3.132.0.28"},                                                        // 365
    {"1.3.132.0.29"},                                                        // 366
    {"1.3.132.0.30"},                                                        // 367
    {"1.3.132.0.31"},                                                        // 368
    {"1.3.132.0.32"},                                                        // 369
    {"1.3.132.0.33"},                                                        // 370
    {"1.3.132.0.34"},                                                        // 371
    {"1.3.132.0.35"},                                                        // 372
    {"1.3.132.0.36"},                                                        // 373
    {"1.3.132.0.37"},                                                        // 374
    {"1.3.132.0.38"},                                                        // 375
    {"1.3.132.0.39"},                                                        // 376
    {"1.3.132.1.11.0", "TDhSinglePassStdDHSha224Kdf", Registered<TDhSinglePassStdDHSha224Kdf>()}, // 377
    {"1.3.132.1.11.1", "TDhSinglePassStdDHSha256Kdf", Registered<TDhSinglePassStdDHSha256Kdf>()}, // 378
    {"1.3.132.1.11.2", "TDhSinglePassStdDHSha384Kdf", Registered<TDhSinglePassStdDHSha384Kdf>()}, // 379
    {"1.3.132.1.11.3", "TDhSinglePassStdDHSha512Kdf", Registered<TDhSinglePassStdDHSha512Kdf>()}, // 380
    {"1.3.132.1.12"},                                                        // 381
    {"1.3.132.1.13"},                                                        // 382
    {"1.3.132.1.14.0"},                                                      // 383
    {"1.3.132.1.14.1"},                                                      // 384
    {"1.3.132.1.14.2"},                                                      // 385
    {"1.3.132.1.14.3"},                                                      // 386
    {"1.3.132.1.15.0"},                                                      // 387
    {"1.3.132.1.15.1"},                                                      // 388
    {"1.3.132.1.15.2"},                                                      // 389
    {"1.3.132.1.15.3"},                                                      // 390
    {"1.3.133.16.840.63.0.2", "TDhSinglePassStdDHSha1Kdf", Registered<TDhSinglePassStdDHSha1Kdf>()}, // 391
    {"1.3.133.16.840.63.0.3"},                                               // 392
    {"1.3.133.16.840.63.0.16"},                                              // 393
    {"2.2.840.10040.2"},                                                     // 394
    {"2.2.840.10040.2.1"},                                                   // 395
    {"2.2.840.10040.2.2"},                                                   // 396
    {"2.2.840.10040.2.3"},                                                   // 397
    {"2.5.4"},                                                               // 398
    {"2.5.4.2", "Tna_knowledgeInformation", Registered<Tna_knowledgeInformation>()}, // 399
    {"2.5.4.3", "Tna_commonName", Registered<Tna_commonName>()},            // 400
    {"2.5.4.4", "Tna_surname", Registered<Tna_surname>()},                  // 401
    {"2.5.4.5", "Tna_serialNumber", Registered<Tna_serialNumber>()},        // 402
    {"2.5.4.6", "Tna_countryName", Registered<Tna_countryName>()},          // 403
    {"2.5.4.7", "Tna_localityName", Registered<Tna_localityName>()},        // 404
    {"2.5.4.8", "Tna_stateOrProvinceName", Registered<Tna_stateOrProvinceName>()}, // 405
    {"2.5.4.9", "Tna_streetAddress", Registered<Tna_streetAddress>()},      // 406
    {"2.5.4.10", "Tna_organizationName", Registered<Tna_organizationName>()}, // 407
    {"2.5.4.11", "Tna_organizationalUnitName", Registered<Tna_organizationalUnitName>()}, // 408
    {"2.5.4.12", "Tna_title", Registered<Tna_title>()},                     // 409
    {"2.5.4.13", "Tna_description", Registered<Tna_description>()},         // 410
    {"2.5.4.14"},                                                            // 411
    {"2.5.4.15", "Tna_businessCategory", Registered<Tna_businessCategory>()}, // 412
    {"2.5.4.16", "Tna_postalAddress", Registered<Tna_postalAddress>()},     // 413
    {"2.5.4.17", "Tna_postalCode", Registered<Tna_postalCode>()},           // 414
    {"2.5.4.18", "Tna_postOfficeBox", Registered<Tna_postOfficeBox>()},     // 415
    {"2.5.4.19", "Tna_physicalDeliveryOfficeName", Registered<Tna_physicalDeliveryOfficeName>()}, // 416
    {"2.5.4.20", "Tna_telephoneNumber", Registered<Tna_telephoneNumber>()}, // 417
    {"2.5.4.21"},                                                            // 418
    {"2.5.4.23", "Tna_facsimileTelephoneNumber", Registered<Tna_facsimileTelephoneNumber>()}, // 419
    {"2.5.4.24", "Tna_x121Address", Registered<Tna_x121Address>()},         // 420
    {"2.5.4.25", "Tna_internationalISDNNumber", Registered<Tna_internationalISDNNumber>()}, // 421
    {"2.5.4.26", "Tna_registeredAddress", Registered<Tna_registeredAddress>()}, // 422
    {"2.5.4.27", "Tna_destinationIndicator", Registered<Tna_destinationIndicator>()}, // 423
    {"2.5.4.28"},                                                            // 424
    {"2.5.4.29"},                                                            // 425
    {"2.5.4.30"},                                                            // 426
    {"2.5.4.31"},                                                            // 427
    {"2.5.4.32"},                                                            // 428
    {"2.5.4.33"},                                                            // 429
    {"2.5.4.34"},                                                            // 430
    {"2.5.4.41", "Tna_name", Registered<Tna_name>()},                       // 431
    {"2.5.4.42", "Tna_givenName", Registered<Tna_givenName>()},             // 432
    {"2.5.4.43", "Tna_initials", Registered<Tna_initials>()},               // 433
    {"2.5.4.44", "Tna_generationQualifier", Registered<Tna_generationQualifier>()}, // 434
    {"2.5.4.46", "Tna_dnQualifier", Registered<Tna_dnQualifier>()},         // 435
    {"2.5.4.65", "Tna_pseudonym", Registered<Tna_pseudonym>()},             // 436
    {"2.5.4.72", "Tna_role", Registered<Tna_role>()},                       // 437
    {"2.5.29"},                                                              // 438
    {"2.5.29.1", "TceAuthorityKeyIdentifierObsolete", Registered<TceAuthorityKeyIdentifierObsolete>()}, // 439
    {"2.5.29.9", "TceSubjectDirectoryAttributes", Registered<TceSubjectDirectoryAttributes>()}, // 440
    {"2.5.29.14", "TceSubjectKeyIdentifier", Registered<TceSubjectKeyIdentifier>()}, // 441
    {"2.5.29.15", "TceKeyUsage", Registered<TceKeyUsage>()},                 // 442
    {"2.5.29.16", "TcePrivateKeyUsagePeriod", Registered<TcePrivateKeyUsagePeriod>()}, // 443
    {"2.5.29.17", "TceSubjectAltName", Registered<TceSubjectAltName>()},     // 444
    {"2.5.29.18", "TceIssuerAltName", Registered<TceIssuerAltName>()},       // 445
    {"2.5.29.19", "TceBasicConstraints", Registered<TceBasicConstraints>()}, // 446
    {"2.5.29.20", "TceCRLNumber", Registered<TceCRLNumber>()},               // 447
    {"2.5.29.21", "TceReasonCode", Registered<TceReasonCode>()},             // 448
    {"2.5.29.23", "TceInstructionCode", Registered<TceInstructionCode>()},   // 449
    {"2.5.29.24", "TceInvalidityDate", Registered<TceInvalidityDate>()},     // 450
    {"2.5.29.27", "TceDeltaCRLIndicator", Registered<TceDeltaCRLIndicator>()}, // 451
    {"2.5.29.28", "TceIssuingDistributionPoint", Registered<TceIssuingDistributionPoint>()}, // 452
    {"2.5.29.29", "TceCertificateIssuer", Registered<TceCertificateIssuer>()}, // 453
    {"2.5.29.30", "TceNameConstraints", Registered<TceNameConstraints>()},   // 454
    {"2.5.29.31", "TceCRLDistributionPoints", Registered<TceCRLDistributionPoints>()}, // 455
    {"2.5.29.32", "TceCertificatePolicies", Registered<TceCertificatePolicies>()}, // 456
    {"2.5.29.33", "TcePolicyMappings", Registered<TcePolicyMappings>()},     // 457
    {"2.5.29.35", "TceAuthorityKeyIdentifierNew", Registered<TceAuthorityKeyIdentifierNew>()}, // 458
    {"2.5.29.36", "TcePolicyConstraints", Registered<TcePolicyConstraints>()}, // 459
    {"2.5.29.37", "TceExtKeyUsage", Registered<TceExtKeyUsage>()},           // 460
    {"2.5.29.37.0"},                                                         // 461
    {"2.5.29.46", "TceFreshestCRL", Registered<TceFreshestCRL>()},           // 462
    {"2.5.29.54"},                                                           // 463
    {"2.16.840.1.101.2.1.1.4"},                                              // 464
    {"2.16.840.1.101.2.1.1.22"},                                             // 465
    {"2.16.840.1.101.2.1.1.23"},                                             // 466
    {"2.16.840.1.101.2.1.1.24"},                                             // 467
    {"2.16.840.1.101.3.4.1.2", "TaAES128cbc", Registered<TaAES128cbc>()},    // 468
    {"2.16.840.1.101.3.4.1.5", "TaAes128Wrap", Registered<TaAes128Wrap>()},  // 469
    {"2.16.840.1.101.3.4.1.22", "TaAES192cbc", Registered<TaAES192cbc>()},   // 470
    {"2.16.840.1.101.3.4.1.25", "TaAes192Wrap", Registered<TaAes192Wrap>()}, // 471
    {"2.16.840.1.101.3.4.1.42", "TaAES256cbc", Registered<TaAES256cbc>()},   // 472
    {"2.16.840.1.101.3.4.1.45", "TaAes256Wrap", Registered<TaAes256Wrap>()}, // 473
    {"2.16.840.1.101.3.4.2.1", "TaSHA256", Registered<TaSHA256>()},          // 474
    {"2.16.840.1.101.3.4.2.2", "TaSHA384", Registered<TaSHA384>()},          // 475
    {"2.16.840.1.101.3.4.2.3", "TaSHA512", Registered<TaSHA512>()},          // 476
    {"2.16.840.1.101.3.4.2.4", "TaSHA224", Registered<TaSHA224>()},          // 477
    {"2.16.840.1.101.3.4.3.1", "TaDSAwithSHA224", Registered<TaDSAwithSHA224>()}, // 478
    {"2.16.840.1.101.3.4.3.2", "TaDSAwithSHA256", Registered<TaDSAwithSHA256>()}, // 479
    {"2.16.840.1.113730.1.1", "TnetscapeCertType", Registered<TnetscapeCertType>()}, // 480
    {"2.16.840.1.113730.1.2", "Ta_netscapeBaseURL", Registered<Ta_netscapeBaseURL>()}, // 481
    {"2.16.840.1.113730.1.3", "Ta_netscapeRevocationURL", Registered<Ta_netscapeRevocationURL>()}, // 482
    {"2.16.840.1.113730.1.4", "Ta_netscapeCaRevocationURL", Registered<Ta_netscapeCaRevocationURL>()}, // 483
    {"2.16.840.1.113730.1.7", "Ta_netscapeCertRenewalURL", Registered<Ta_netscapeCertRenewalURL>()}, // 484
    {"2.16.840.1.113730.1.8", "Ta_netscapeCaPolicyURL", Registered<Ta_netscapeCaPolicyURL>()}, // 485
    {"2.16.840.1.113730.1.12", "Ta_netscapeSslServerName", Registered<Ta_netscapeSslServerName>()}, // 486
    {"2.16.840.1.113730.1.13", "TceNetscapeComment", Registered<TceNetscapeComment>()}, // 487
    {"2.16.840.1.113730.2.5", "TnetscapeCertSequence", Registered<TnetscapeCertSequence>()}, // 488
    {"2.16.840.1.113730.3.1.216"},                                           // 489
};
// clang-format on

struct TGeneralNameSlot {
  // The name the slot's class must carry; CheckGeneralNameSlots compares it with the descriptor's
  // Name when the slot is built, and GeneralNameSlotName answers it whether or not the class is
  // built.
  std::string_view ClassName;
  // Left at kNotBuilt, GeneralNameSlotClass answers null for the tag, and GeneralNameClassOfTag
  // passes that null to its caller.
  TTableClass Class = kNotBuilt;
};

// Indexed by the GeneralName context tag, in the order given by the row comments, [0] otherName to
// [8] registeredID. The array's length is kGeneralNameChoices: more initializers than that fail to
// compile, and fewer would leave the trailing slots value-initialized with an empty name and
// kNotBuilt, so their tags would answer null.
constexpr TGeneralNameSlot kGeneralNameSlots[kGeneralNameChoices] = {
    {"TgnOtherName", GeneralNameClass<TgnOtherName>()},                     // [0]
    {"TgnRfc822Name", GeneralNameClass<TgnRfc822Name>()},                   // [1]
    {"TgnDNSName", GeneralNameClass<TgnDNSName>()},                         // [2]
    {"TgnX400Address", GeneralNameClass<TgnX400Address>()},                 // [3]
    {"TgnDirectoryName", GeneralNameClass<TgnDirectoryName>()},             // [4]
    {"TgnEdiPartyName", GeneralNameClass<TgnEdiPartyName>()},               // [5]
    {"TgnUniformResourceIdentifier", GeneralNameClass<TgnUniformResourceIdentifier>()}, // [6]
    {"TgnIPAddress", GeneralNameClass<TgnIPAddress>()},                     // [7]
    {"TgnRegisteredID", GeneralNameClass<TgnRegisteredID>()},               // [8]
};

// Ties the number of rows to kOidTableSize: adding or removing a row stops the build until
// kOidTableSize is changed to match. OidUnknown is defined beside kOidTableSize and has to move
// with it, since it must stay one past the last index for ClassOfOidIndex and OidTableEntry to
// treat it as outside the table.
static_assert(std::size(kOidRows) == kOidTableSize);

// ---- The arcs, derived from the texts -------------------------------------------------

// Calls Emit with every arc of an OID text; a malformed text stops the build (the
// function only runs in constant evaluation).
template <class F>
constexpr void ForEachArc(std::string_view Oid, F&& Emit) {
  // An "M." prefix is expanded by recursing on kMakerPrivateArc before the rest of the text is
  // read: "M.2.2" emits the seven arcs of kMakerPrivateArc and then 2 and 2, nine arcs in all. The
  // recursion ends because kMakerPrivateArc itself does not start with "M.".
  if (Oid.starts_with("M.")) {
    ForEachArc(kMakerPrivateArc, Emit);
    // Only the two prefix characters are dropped, so the remaining text is parsed as ordinary
    // dotted decimal; "M." alone leaves an empty text and fails on the empty-arc check.
    Oid.remove_prefix(2);
  }
  // Accumulated in 64 bits so that an arc too large for 32 bits is seen at its true value before
  // anything is cast.
  uint64_t arc = 0;
  // Counts the digits of the current arc; zero at a dot means the arc had none.
  size_t digits = 0;
  // Runs one step past the last character so that the final arc, which has no dot after it, is
  // closed and emitted like the others.
  for (size_t i = 0; i <= Oid.size(); ++i) {
    // A dot or the end of the text closes an arc: "2.5.4" emits 2, 5 and 4 in that order, each
    // once.
    if (i == Oid.size() || Oid[i] == '.') {
      // Catches a leading, doubled or trailing dot and an empty text. A throw reached during
      // constant evaluation makes the expression not constant, so the initializer that called
      // ForEachArc fails to compile and the diagnostic shows this message.
      if (digits == 0) throw "empty arc in an OID text";
      // The cast loses nothing: the check made at each digit already keeps arc within UINT32_MAX.
      Emit(static_cast<uint32_t>(arc));
      // Both counters restart so that each arc is built from its own digits only.
      arc = 0;
      digits = 0;
    } else if (Oid[i] >= '0' && Oid[i] <= '9') {
      // Decimal accumulation, most significant digit first: for "840" arc goes 8, 84, 840.
      arc = arc * 10 + static_cast<uint64_t>(Oid[i] - '0');
      // Even at an eleventh digit arc is at most UINT32_MAX times 10 plus 9, far inside 64 bits,
      // so the test sees the true value and the multiplication cannot wrap. The digit limit also
      // refuses a text of more than ten digits whose value is small, such as one with many leading
      // zeros.
      if (++digits > 10 || arc > UINT32_MAX) throw "arc beyond 32 bits in an OID text";
    } else {
      // Spaces, signs, letters and any other character are refused; an "M" is accepted only as the
      // first two characters "M." handled above.
      throw "character other than a digit or a dot in an OID text";
    }
  }
}

// The first pass over the texts, which only counts arcs: kArcs is a std::array and needs its
// length before it can be filled.
consteval size_t CountArcs() {
  size_t n = 0;
  // The lambda ignores the arc value and adds one for each emitted arc, so the "M." rows count
  // their expanded prefix too.
  for (const TOidRow& row : kOidRows) ForEachArc(row.Oid, [&](uint32_t) { ++n; });
  return n;
}
// Used both as the length of kArcs and in the static_assert inside kStarts. Every pass walks the
// same texts through the same ForEachArc, so the totals of the passes agree.
constexpr size_t kArcCount = CountArcs();

// All arcs of all entries back to back in row order, with no separators; an entry's bounds come
// only from kStarts. The immediately invoked lambda lets the filling loop run inside a constexpr
// initializer.
constexpr std::array<uint32_t, kArcCount> kArcs = [] {
  std::array<uint32_t, kArcCount> arcs{};
  size_t n = 0;
  // n never passes kArcCount because this pass emits exactly the arcs CountArcs counted; an
  // out-of-range index here would not be a constant expression and would stop the build.
  for (const TOidRow& row : kOidRows) ForEachArc(row.Oid, [&](uint32_t arc) { arcs[n++] = arc; });
  return arcs;
}();

// kStarts[i] is the offset of entry i in kArcs, and the extra last element holds kArcCount, so
// entry i always runs from kStarts[i] to kStarts[i + 1], the last entry included. For example
// entry 0, "0.4.0.1733.1.4.1", has seven arcs, so kStarts[0] is 0 and kStarts[1] is 7; entry 1,
// "0.4.0.1862.1.1", has six, so kStarts[2] is 13.
constexpr std::array<uint16_t, kOidTableSize + 1> kStarts = [] {
  // Offsets are uint16_t, so the total arc count must fit in 16 bits; past that the casts below
  // would wrap and entries would point at the wrong arcs, so the build stops instead.
  static_assert(kArcCount <= UINT16_MAX);
  std::array<uint16_t, kOidTableSize + 1> starts{};
  size_t n = 0;
  for (size_t i = 0; i < kOidTableSize; ++i) {
    // Recorded before the row is counted, so it equals the number of arcs in all earlier rows.
    starts[i] = static_cast<uint16_t>(n);
    // Counting again rather than storing lengths keeps kStarts derived from the same texts as
    // kArcs.
    ForEachArc(kOidRows[i].Oid, [&](uint32_t) { ++n; });
  }
  // The sentinel that gives the last entry, 489, its end; OidTableEntry reads it as starts[Index +
  // 1].
  starts[kOidTableSize] = static_cast<uint16_t>(n);
  return starts;
}();

// ---- Compile-time checks of the class tables -----------------------------------------

consteval bool CheckRegistry() {
  // Checks each row against its own position; the index i is what a registered class must answer
  // as its OidIndex.
  for (size_t i = 0; i < kOidTableSize; ++i) {
    const TOidRow& row = kOidRows[i];
    if (!row.Class.Built) continue;
    // A descriptor in an unnamed row would escape the name check below, so a name is required
    // wherever a class is registered.
    if (row.ClassName.empty()) throw "a row without a class name holds a class";
    // Catches a row that registers a class other than the one its text names, for example
    // Registered<TaSHA1>() pasted into the TaSHA256 row.
    if (row.Class.Class->Name != row.ClassName) throw "a row holds a class of another name";
    // The class's own OidIndex must equal the row's position. After a row is inserted or removed
    // above, this fails for every registered class past it until the values those classes return
    // from OidIndex match their new positions again.
    if (row.Class.Class->OidIndex() != i) throw "a row holds a class whose OidIndex is not the row's index";
  }
  // Reached only when no row threw, which makes the static_assert below hold.
  return true;
}
// Runs the check during the build; a throw inside CheckRegistry makes the assertion's expression
// not constant, so compilation fails and shows the thrown message.
static_assert(CheckRegistry());

// Slots are checked for their names only; the slot's position is its tag, and nothing here
// compares a tag with anything the class answers.
consteval bool CheckGeneralNameSlots() {
  // Slots left at kNotBuilt have a null descriptor and are skipped.
  for (const TGeneralNameSlot& slot : kGeneralNameSlots)
    if (slot.Class.Built && slot.Class.Class->Name != slot.ClassName)
      throw "a GeneralName slot holds a class of another name";
  return true;
}
// Stops the build on a mismatched slot, as the registry assertion does for rows.
static_assert(CheckGeneralNameSlots());

}  // namespace

// Views of the derived constant arrays; OidTableEntry slices Arcs() with Starts() to get one
// entry's arcs.
std::span<const uint32_t> Arcs() { return kArcs; }
std::span<const uint16_t> Starts() { return kStarts; }

// Index must be below kOidTableSize, since kOidRows is indexed without a check; ClassOfOidIndex
// tests the bound before calling. A row still at kNotBuilt answers the placeholder
// TsmIdentifiedObjectUnimplemented::Class, which ClassOfOidIndex reports through ParseFailed.
const TClass& RegisteredClass(uint16_t Index) {
  const TTableClass& cls = kOidRows[Index].Class;
  return cls.Built ? *cls.Class : TsmIdentifiedObjectUnimplemented::Class;
}
// Answers the row's class name whether or not its class is built, and an empty view for a row
// without one; Index has the same bound as in RegisteredClass.
std::string_view DesignatedClassName(uint16_t Index) { return kOidRows[Index].ClassName; }

// Tag must be below kGeneralNameChoices, which GeneralNameClassOfTag checks first; a slot that is
// not built answers null, since kNotBuilt's descriptor is null.
const TClass* GeneralNameSlotClass(uint32_t Tag) { return kGeneralNameSlots[Tag].Class.Class; }
// The slot's class name, available even before its class is built; Tag has the same bound as in
// GeneralNameSlotClass.
std::string_view GeneralNameSlotName(uint32_t Tag) { return kGeneralNameSlots[Tag].ClassName; }

}  // namespace pki::oidtable
