// Encryption IDs as keyBags: their names and descriptions for display, the keyBags
// that New ID and Copy ID to File make, and the comparison of a token's key data with
// the store's keys.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/DerBlob.h"
#include "kelvane/StoreCodec.h"
#include "pki/SafeBags.h"

#include <memory>
#include <vector>

namespace kelvane {

// The bag's commonName as display text (DecodeDirectoryString of its tag); empty when
// the bag has none.
WideString GetBagUserName(const pki::T12PkeyBag& bag);
// The bag's friendlyName as display text. A bag without one counts as an empty string
// of tag 0, which shows as "??? (Tag: 0)".
WideString GetBagDescription(const pki::T12PkeyBag& bag);

// The DER of the bag's friendlyName value (the string element alone). A bag without
// one gives an empty PrintableString, the encoding of an empty description.
pki::TDerBlob BagDescriptionDer(const pki::T12PkeyBag& bag);

// A new encryption ID: an rc2CBC PrivateKeyInfo of the key, the description as the
// string type EncodeDirectoryString chooses and the name as a PrintableString.
std::unique_ptr<pki::T12PkeyBag> MakeNewIdBag(const AnsiString& name, const WideString& description,
                                             foundation::TSecureBytes key);

// An ID copied from a token: its PrivateKeyInfo as decoded, its description with the
// tag and bytes the listing gave, unchanged while they are valid content of that tag
// (else its display text as the string type EncodeDirectoryString chooses), and its
// name (8-bit text in the ANSI code page) as the string type EncodeDirectoryString
// chooses for it.
std::unique_ptr<pki::T12PkeyBag> MakeTokenIdBag(const AnsiString& name, int descriptionTag,
                                               const AnsiString& description,
                                               std::unique_ptr<pki::TPrivateKeyInfo> keyInfo);

// The PrivateKeyInfo of a token's key data (bytes after the element ignored), as the
// key comparisons take it; null when it does not decode.
std::unique_ptr<pki::TPrivateKeyInfo> DecodeKeyData(const uint8_t* data, size_t size);
// The PrivateKeyInfo of key data that is to be stored: exactly one whole
// PrivateKeyInfo (no length running past its element, nothing after it); null
// otherwise.
std::unique_ptr<pki::TPrivateKeyInfo> DecodeWholeKeyData(const uint8_t* data, size_t size);

// Whether the key data holds the bag's key: the same algorithm, key length and key
// bytes. False when the key data does not decode or the bag has no key.
bool SameKey(const pki::TPrivateKeyInfo& keyInfo, const pki::T12PkeyBag& bag);

// For a token ID: every bag whose user name equals the name exactly (letter case
// counts) and whose key differs from the key data adds the name once to mismatches.
// Key data that does not decode adds nothing.
void CollectKeyMismatches(const AnsiString& name, const foundation::TSecureBytes& keyData,
                          const TIdStoreList& bags, std::vector<AnsiString>& mismatches);

// Whether the store holds an ID of this user name (display text, letter case
// ignored), whatever string type its commonName has.
bool StoreHoldsName(const TIdStoreList& bags, const WideString& userName);

// Whether the store holds the key data's key under this name (letter case ignored).
// False for key data that does not decode.
bool StoreHoldsKey(const TIdStoreList& bags, const AnsiString& name, const foundation::TSecureBytes& keyData);
// The same for key data that is to be destroyed: it must be exactly one whole
// PrivateKeyInfo (DecodeWholeKeyData) holding a key the store keeps under this name.
bool StoreHoldsWholeKey(const TIdStoreList& bags, const AnsiString& name, const foundation::TSecureBytes& keyData);

}  // namespace kelvane
