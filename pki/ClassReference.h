// Class references. The object model passes classes around as values: a reader looks
// up the class that stands for an OID, checks that it descends from the base its
// position allows, creates an object of it, and asks it class-level values (its OID
// index, its supported modes) without an instance. Each class of the model therefore
// has one constant descriptor, a TClass: its name, its parent's descriptor, its
// factory (none when the class is abstract) and the class-level values it defines.
//
// Declaring a class (the descriptor is constant data, built at compile time, so tables
// that name classes are checked by the compiler and never meet an uninitialised
// descriptor):
//
//   class TaExample : public TsmAlgorithm {
//    public:
//     static const TClass Class;
//     const TClass& ClassType() const override { return Class; }
//     ...
//   };
//   inline constexpr TClass TaExample::Class =
//       DescribeClass<TaExample, TsmAlgorithm>("TaExample", {.OidIndex = 244, .SupportedModes = 6});
//
// A class states the class-level values it defines or overrides; every other value is
// inherited from its parent, as a class function that a class does not override.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace foundation {
class TSecureBytes;
}

namespace pki {

class TASN1Primitive;
struct TClass;
struct TDerSequenceContext;

// The class function of the content types that reads the optional content of an
// EncapsulatedContentInfo inside its open SEQUENCE (see ContentTypes.h).
using TReadContentFunction = bool (*)(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Seq,
                                      foundation::TSecureBytes& Content);

// Raised by an abstract operation: a class-level value asked of a class that leaves it
// abstract, or an object asked of an abstract class.
class EAbstractError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Marks a class-level value as declared but abstract: {.OidIndex = Abstract}.
struct TAbstractValue {};
inline constexpr TAbstractValue Abstract{};

// One class-level value: inherited from the parent (not stated), abstract, or given.
template <class T>
class TClassValue {
 public:
  constexpr TClassValue() = default;
  constexpr TClassValue(T Value) : State_(kGiven), Value_(Value) {}
  constexpr TClassValue(TAbstractValue) : State_(kAbstract) {}

  constexpr bool Given() const { return State_ == kGiven; }
  constexpr bool IsAbstract() const { return State_ == kAbstract; }
  constexpr T Get() const { return Value_; }

 private:
  enum TState : uint8_t { kInherited, kAbstract, kGiven };
  TState State_ = kInherited;
  T Value_{};
};

// The class-level values of the model, each introduced by the base named beside it.
// A family that needs another class-level value adds it here with its accessor in
// TClass.
struct TClassValues {
  TClassValue<uint16_t> OidIndex = {};           // TsmIdentifiedObject: the class's OID index
  TClassValue<uint16_t> SupportedModes = {};     // TsmAlgorithm: bit m set = mode m accepted
  TClassValue<int32_t> ReservedKeyOpA = {};      // TPublicKeyAlgorithm
  TClassValue<const TClass*> KeyAlgorithm = {};  // TPublicKeyAlgorithm; null = the class itself
  TClassValue<int32_t> BlockSize = {};           // TsmBlockCipher, THashPrimitive: block length in bytes
  TClassValue<int32_t> DigestSize = {};          // THashPrimitive: digest length in bytes
  TClassValue<int64_t> MaxInputLength = {};      // THashPrimitive: the largest input in bytes
  TClassValue<const TClass*> HashClass = {};     // Ta12p: the digest class of the key derivation
  TClassValue<TReadContentFunction> ReadContent = {};  // TctPrimitive: the EncapsulatedContentInfo reader
};

// The virtual constructor of a class: a new object with every field zero, null or empty.
using TASN1Factory = std::unique_ptr<TASN1Primitive> (*)();

// A class reference. Descriptors are compared by address, at run time.
//
// The class-level values are also read at compile time, where the class tables are
// checked. Their walk up the ancestry therefore counts Depth steps rather than test
// Parent for null: under UndefinedBehaviorSanitizer GCC takes neither the address of a
// constant as non-null nor two such addresses as different in constant evaluation, so
// compile-time checks rest on the C++ types (std::is_base_of, std::is_abstract), not
// on InheritsFrom or IsAbstract.
struct TClass {
  std::string_view Name;
  const TClass* Parent = nullptr;
  TASN1Factory Factory = nullptr;  // null: abstract, never instantiated
  TClassValues Values = {};
  uint16_t Depth = 0;  // the number of ancestors: 0 for the root, else the parent's + 1

  // True when this class is Base or descends from it.
  bool InheritsFrom(const TClass& Base) const {
    const TClass* c = this;
    for (uint16_t up = Depth; c != &Base; --up) {
      if (up == 0) return false;
      c = c->Parent;
    }
    return true;
  }
  bool IsAbstract() const { return Factory == nullptr; }

  // A new object of this class; EAbstractError for an abstract class.
  std::unique_ptr<TASN1Primitive> Create() const;

  // The value of the nearest class, from this one up, that states it.
  template <class T>
  constexpr T Value(TClassValue<T> TClassValues::*Field, const char* What) const {
    const TClass* c = this;
    for (uint16_t up = Depth;; --up) {
      const TClassValue<T>& value = c->Values.*Field;
      if (value.Given()) return value.Get();
      if (value.IsAbstract() || up == 0) ThrowAbstract(What);
      c = c->Parent;
    }
  }

  // Class-level values; EAbstractError when the class leaves the value abstract or
  // does not have it at all.
  constexpr uint16_t OidIndex() const { return Value(&TClassValues::OidIndex, "OidIndex"); }
  constexpr uint16_t SupportedModes() const { return Value(&TClassValues::SupportedModes, "SupportedModes"); }
  constexpr int32_t ReservedKeyOpA() const { return Value(&TClassValues::ReservedKeyOpA, "ReservedKeyOpA"); }
  constexpr const TClass& KeyAlgorithm() const {
    const TClass* key = Value(&TClassValues::KeyAlgorithm, "KeyAlgorithm");
    return key != nullptr ? *key : *this;
  }
  constexpr int32_t BlockSize() const { return Value(&TClassValues::BlockSize, "BlockSize"); }
  constexpr int32_t DigestSize() const { return Value(&TClassValues::DigestSize, "DigestSize"); }
  constexpr int64_t MaxInputLength() const { return Value(&TClassValues::MaxInputLength, "MaxInputLength"); }
  constexpr const TClass& HashClass() const { return *Value(&TClassValues::HashClass, "HashClass"); }
  constexpr TReadContentFunction ReadContent() const { return Value(&TClassValues::ReadContent, "ReadContent"); }

 private:
  [[noreturn]] void ThrowAbstract(const char* What) const;
};

namespace detail {
template <class Self>
std::unique_ptr<TASN1Primitive> CreateInstance() {
  return std::make_unique<Self>();
}
}  // namespace detail

// The descriptor of class Self, derived from Base: its parent is Base's descriptor, its
// factory creates a Self unless Self is abstract, and Values holds what it states.
// Self must declare its own ClassType, so that its objects answer this descriptor.
template <class Self, class Base>
consteval TClass DescribeClass(std::string_view Name, TClassValues Values = {}) {
  static_assert(std::is_base_of_v<Base, Self> && !std::is_same_v<Base, Self>, "Base must be a base of Self");
  static_assert(std::is_same_v<decltype(&Self::ClassType), const TClass& (Self::*)() const>,
                "the class must declare its own ClassType");
  TClass c{Name, &Base::Class, nullptr, Values, static_cast<uint16_t>(Base::Class.Depth + 1)};
  if constexpr (!std::is_abstract_v<Self>) c.Factory = &detail::CreateInstance<Self>;
  return c;
}

}  // namespace pki
