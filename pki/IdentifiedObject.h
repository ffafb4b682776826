// The object model's roots below TASN1Primitive. TsmPrimitive adds the context through
// which a parent hands a child the element it has already opened; TsmIdentifiedObject
// is the base of every structure named by an object identifier (algorithms, content
// types, attributes, extensions, name attributes, bags, policy qualifiers): its class
// carries a fixed index into the OID table, and the OID class registry (OidTable.h)
// maps every index back to the class that stands for it.
#pragma once

#include "pki/ASN1Primitive.h"
#include "pki/DerBlob.h"
#include "pki/DerReader.h"
#include "pki/OidTable.h"

#include <cstdint>
#include <memory>

namespace pki {

class TsmPrimitive : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Set by a parent that has already opened the constructed element holding this
  // object's content, for the duration of one Decode call (see DecodeInContext). A
  // Decode that finds it set reads its content elements inside that context with
  // DerMoreElements; the parent then checks that the context is exhausted.
  TDerSequenceContext* Context = nullptr;
};
inline constexpr TClass TsmPrimitive::Class = DescribeClass<TsmPrimitive, TASN1Primitive>("TsmPrimitive");

// Decodes Obj at Pos inside the parent's open element Ctx: Context points at Ctx for
// the call and is null again afterwards.
bool DecodeInContext(TsmPrimitive& Obj, const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx);
// The parent's check after such a Decode: True when the child read Ctx to its end, or
// when nothing but the end of Ctx follows (which is then stepped over).
bool DerContextExhausted(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx);

class TsmIdentifiedObject : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The class's fixed OID index (a class-level value, also TClass::OidIndex):
  // EAbstractError for a class that has none.
  uint16_t OidIndex() const { return ClassType().OidIndex(); }
  // The DER OBJECT IDENTIFIER of OidIndex; empty for OidUnknown. A class that keeps an
  // OID read from data answers that one instead.
  virtual TDerBlob GetOidDer() const;
  // A deep copy made through the codec: a new object of the registered class decodes
  // this object's encoding. Null when the registry holds no class that can be created
  // for OidIndex (OidUnknown included) or when the encoding does not decode again.
  virtual std::unique_ptr<TsmIdentifiedObject> Clone() const;

  // A new, empty object of the class that the registry holds for OidIndex: for most
  // classes their own, for classes that share an OID the registered one. Null when
  // that class cannot be created (the placeholder, which OidUnknown and OIDs without a
  // class of their own hold).
  std::unique_ptr<TsmIdentifiedObject> CreateRegisteredInstance() const;
};
inline constexpr TClass TsmIdentifiedObject::Class =
    DescribeClass<TsmIdentifiedObject, TsmPrimitive>("TsmIdentifiedObject", {.OidIndex = Abstract});

// The registry's placeholder for OIDs that have no class of their own (and for
// OidUnknown). Abstract: it is never instantiated, and since it descends only from
// TsmIdentifiedObject, every reader that requires a more specific base refuses it.
class TsmIdentifiedObjectUnimplemented : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TsmIdentifiedObjectUnimplemented::Class =
    DescribeClass<TsmIdentifiedObjectUnimplemented, TsmIdentifiedObject>("TsmIdentifiedObjectUnimplemented");

// The common base of attributes, certificate extensions and X.509 name attributes.
class TsmIdentifiedAttribute : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The whole Attribute, SEQUENCE { type, SET OF value }, exactly as ReadAttribute
  // found it; empty for an attribute the program made. EncodeAttribute writes it back
  // unchanged, so that an attribute whose class cannot write its value (an unlisted
  // type, a type that is only read) survives a rewrite of the structure that holds it.
  // An attribute read from data is therefore never changed: replace it instead.
  foundation::TSecureBytes ReadEncoding;
};
inline constexpr TClass TsmIdentifiedAttribute::Class =
    DescribeClass<TsmIdentifiedAttribute, TsmIdentifiedObject>("TsmIdentifiedAttribute");

}  // namespace pki
