// The algorithm base. An AlgorithmIdentifier and the algorithm it names are one object:
// a TsmAlgorithm descendant decodes and encodes the identifier's parameters and, where
// the library implements the algorithm, performs it.
//
// The contract every algorithm class follows: the caller obtains the object (created
// from its class, or read with ReadAlgorithmIdentifier), calls SelectMode with the mode
// it wants and stops when that gives False, calls SetKey, then Process over a whole
// buffer. Decode and Encode of an algorithm deal with the parameters element alone,
// never with the enclosing SEQUENCE; writing the whole identifier is
// EncodeAlgorithmIdentifier (GenericEncoders.h). Every operation reports failure by
// its result (False, empty); none throws on bad input.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <memory>

namespace pki {

// Operation modes, 0 to 15. The families that use the other numbers define them
// (8 is accepted by the elliptic-curve and DSTU 4145 key classes only).
enum TAlgorithmMode : uint8_t {
  amDecrypt = 1,  // decrypt or unwrap
  amEncrypt = 2,  // encrypt or wrap
  amDecompress = 3,
  amCompress = 4,
  amVerify = 5,
  amSign = 6,
  amHash = 7,
};

// The bit of a mode in a set of supported modes (a class-level 16-bit set).
constexpr uint16_t ModeBit(uint8_t Mode) { return Mode < 16 ? static_cast<uint16_t>(1u << Mode) : 0; }

class TsmAlgorithm : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Key material that a class holds lives in wiping buffers (foundation::TSecureBytes),
  // which clear themselves when the object is freed. A class whose ClearKey does more
  // than that calls it from its own destructor: a base destructor cannot reach an
  // override.
  ~TsmAlgorithm() override = default;

  // The modes the class accepts (a class-level value, also TClass::SupportedModes).
  uint16_t SupportedModes() const { return ClassType().SupportedModes(); }

  // The display name; "UNDEF" unless the class gives one.
  virtual AnsiString GetName() const;
  // Runs the selected mode over Data[0, Len) into OutData, which is emptied first. The
  // base computes nothing and answers False; a class that computes something first
  // runs BeginProcess and stops when it gives False.
  virtual bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData);
  virtual bool Verify(const uint8_t* Data, int32_t Len, const uint8_t* Signature, int32_t SignatureLen);
  virtual bool VerifyDigest(const uint8_t* Digest, int32_t DigestLen, const uint8_t* Signature,
                            int32_t SignatureLen);
  // For password-based encryption the key is the password as UTF-16LE bytes.
  virtual bool SetKey(const uint8_t* Key, int32_t Len);
  virtual TDerBlob GetKey() const;
  // Forgets the key and wipes it.
  virtual void ClearKey();
  // Mode becomes Mode when the class supports it (True); otherwise False and Mode keeps
  // its value. Modes above 15 are refused.
  virtual bool SelectMode(uint8_t NewMode);
  virtual bool SetKeyParameter(int32_t Value);
  // True when both objects write the same AlgorithmIdentifier (OID and parameters);
  // keys and modes are not compared.
  virtual bool SameAs(const TsmAlgorithm& Other) const;
  // The class name from its third character on (TaRC2cbc gives RC2cbc).
  virtual AnsiString GetClassText() const;

  // A new object of the registered class with the same parameters and ParamForm, Mode
  // 0 and no key; null when it cannot be made or the parameters do not decode again.
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

  uint8_t Mode = 0;         // TAlgorithmMode chosen with SelectMode; 0 after creation
  uint8_t ParamForm = 2;    // which syntax of parameters the class reads and writes
  bool ParamsAbsent = false;  // the AlgorithmIdentifier had no parameters element

 protected:
  // The mode check of Process: empties OutData and answers True exactly when Mode is
  // at most 15 and in SupportedModes.
  bool BeginProcess(foundation::TSecureBytes& OutData) const;
};
inline constexpr TClass TsmAlgorithm::Class =
    DescribeClass<TsmAlgorithm, TsmIdentifiedObject>("TsmAlgorithm", {.SupportedModes = 0});

// Reads an AlgorithmIdentifier, SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY
// OPTIONAL }, at Pos. The OID's registered class must be an algorithm; the object is
// created in Algorithm, decodes the parameters inside the SEQUENCE when they are there
// and gets ParamsAbsent when they are not. A second element after the parameters, or
// parameters that do not decode, make it False; Algorithm may then hold the half-built
// object.
bool ReadAlgorithmIdentifierInto(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                 std::unique_ptr<TsmAlgorithm>& Algorithm);
// The same; the object, or null.
std::unique_ptr<TsmAlgorithm> ReadAlgorithmIdentifier(const uint8_t* Data, int32_t Len, int32_t& Pos);

}  // namespace pki
