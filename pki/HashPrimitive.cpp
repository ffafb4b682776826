// SHA1_Init, SHA1_Update and SHA1_Final are deprecated in OpenSSL 3 but need no
// provider; this unit alone calls them.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pki/HashPrimitive.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace pki {

// Throws EAbstractError naming the method and the runtime class, for example "abstract call: Init
// of TaSHA256". Because it never returns, the abstract bodies below need no return statement.
void THashPrimitive::AbstractCall(const char* What) const {
  throw EAbstractError("abstract call: " + std::string(What) + " of " + std::string(ClassType().Name));
}

// This body runs for a class that does not override Init, such as the SHA-2 classes under
// TaSHA_NewAbstract. The exception then leaves Process uncaught.
bool THashPrimitive::Init() { AbstractCall("Init"); }

bool THashPrimitive::Update(const uint8_t*, int32_t) { AbstractCall("Update"); }

AnsiString THashPrimitive::GetHashName() const { AbstractCall("GetHashName"); }

// The real digests call this first only to size Digest, for example to 16 bytes for TaMD5, and
// then overwrite it. A class that keeps this body gets zero bytes and False.
bool THashPrimitive::Final(foundation::TSecureBytes& Digest) {
  Digest = foundation::TSecureBytes(static_cast<size_t>(DigestSize()));
  return false;
}

// The && chain stops at the first failing step. TaGostR341194 stops at Init, for example.
bool THashPrimitive::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  if (!BeginProcess(OutData)) return false;
  if (Init() && Update(Data, Len) && Final(OutData)) return true;
  // Final may have filled OutData with zeros before it failed, so OutData is emptied here, leaving
  // no digest-shaped output on failure.
  OutData.clear();
  return false;
}

// ---- MD2 (Nettle) ---------------------------------------------------------------------

TaMD2::~TaMD2() { OPENSSL_cleanse(&Context_, sizeof Context_); }

bool TaMD2::Init() {
  md2_init(&Context_);
  return true;
}

bool TaMD2::Update(const uint8_t* Data, int32_t Len) {
  // A zero Len skips md2_update, so Data may be null for an empty message.
  if (Len < 0) return false;
  if (Len > 0) md2_update(&Context_, static_cast<size_t>(Len), Data);
  return true;
}

// md2_digest fills exactly the DigestSize bytes the base Final allocated. The context is wiped
// afterwards, so a new message needs Init again.
bool TaMD2::Final(foundation::TSecureBytes& Digest) {
  THashPrimitive::Final(Digest);
  md2_digest(&Context_, Digest.size(), Digest.data());
  OPENSSL_cleanse(&Context_, sizeof Context_);
  return true;
}

// ---- MD5 (the system's own) -----------------------------------------------------------

TaMD5::~TaMD5() { OPENSSL_cleanse(&Context_, sizeof Context_); }

bool TaMD5::Init() {
  foundation::Md5Init(Context_);
  return true;
}

bool TaMD5::Update(const uint8_t* Data, int32_t Len) {
  if (Len < 0) return false;
  if (Len > 0) foundation::Md5Update(Context_, Data, static_cast<size_t>(Len));
  return true;
}

bool TaMD5::Final(foundation::TSecureBytes& Digest) {
  THashPrimitive::Final(Digest);
  // Digest already holds 16 bytes. The copy of kMd5DigestSize bytes needs that constant to be no
  // larger. The stack copy is wiped as well.
  uint8_t digest[foundation::kMd5DigestSize];
  foundation::Md5Final(digest, Context_);
  std::memcpy(Digest.data(), digest, sizeof digest);
  OPENSSL_cleanse(digest, sizeof digest);
  OPENSSL_cleanse(&Context_, sizeof Context_);
  return true;
}

// ---- SHA-1 (OpenSSL) ------------------------------------------------------------------

TaSHA1::~TaSHA1() { OPENSSL_cleanse(&Context_, sizeof Context_); }

bool TaSHA1::Init() { return SHA1_Init(&Context_) == 1; }

bool TaSHA1::Update(const uint8_t* Data, int32_t Len) {
  if (Len < 0) return false;
  return Len == 0 || SHA1_Update(&Context_, Data, static_cast<size_t>(Len)) == 1;
}

// The context is wiped even when SHA1_Final fails, and its result is passed on.
bool TaSHA1::Final(foundation::TSecureBytes& Digest) {
  THashPrimitive::Final(Digest);
  const bool ok = SHA1_Final(Digest.data(), &Context_) == 1;
  OPENSSL_cleanse(&Context_, sizeof Context_);
  return ok;
}

// ---- GOST R 34.11-94 --------------------------------------------------------------------

bool TaGostR341194::Final(foundation::TSecureBytes& Digest) {
  // Digest is cleared instead of keeping the base's zero-filled buffer, so a caller never sees a
  // 32-byte value without a digest.
  Digest.clear();
  return false;
}

}  // namespace pki
