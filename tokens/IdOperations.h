// Kelvane's ID operations: writing, deleting and listing the encryption IDs on a
// token. The back-ends that store IDs (PKCS#11 and iKey) derive from both
// TAbstractTokenAPI and TIdOperations; Kelvane reaches these operations through
// IdOperationsOf, Tarnell never calls them.
#pragma once

#include "foundation/Types.h"
#include "tokens/TokenAPI.h"

#include "foundation/SecureBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tokens {

// Whether key data read from the token is a key the caller holds. Delete ID asks it of
// every object it would remove: the ID store must hold that key under the ID's name.
using TKeyCheck = std::function<bool(const foundation::TSecureBytes& keyData)>;

// What ReadListedId came to.
enum class TListedIdRead {
  Read,     // data holds the ID's key data
  NotRead,  // nothing read: the user cancelled, or the back-end has shown why
  // The token the caller named is there, but no longer holds the ID whole (it was
  // deleted or cut short since the listing); the back-end has said so, and the
  // caller's listing of that token is out of date.
  Gone,
};

class TIdOperations {
 public:
  virtual ~TIdOperations() = default;

  // Stores one ID (name and key data) on the token with this serial number. The
  // description is the DER of its string element; a back-end may ignore it.
  virtual bool WriteId(QWidget* owner, const AnsiString& name, const AnsiString& serial,
                       const uint8_t* key, int keyLength, const uint8_t* description,
                       int descriptionLength) = 0;
  // Removes the ID that a listing gave as id from the token with this serial number:
  // the objects of its name (PKCS#11), each only when its value, read now, is accepted
  // by heldKey; or the directory it was read from (iKey), when its key file, read now,
  // is accepted by heldKey. What is left says so in one warning box.
  virtual bool DeleteId(QWidget* owner, const TiKeyId& id, const AnsiString& serial,
                        const TKeyCheck& heldKey) = 0;
  // TAbstractTokenAPI::ReadId for the ID that a listing gave as id: the token object or
  // directory the listing read it from (iKey: the directory of its label, never another
  // that shows the same name), on the token the caller names in serial.
  virtual TListedIdRead ReadListedId(QWidget* owner, const TiKeyId& id, foundation::TSecureBytes& data,
                                     AnsiString& serial) = 0;
  // TAbstractTokenAPI::EnumerateIds that also lists the IDs: each ID found appends
  // one TiKeyId to ids and, in the same step, its key data to keys, so the two lists
  // stay parallel. The caller owns what was appended.
  virtual bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize,
                            const AnsiString& serial, WideString& tokenName,
                            WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                            bool& flagZ, std::vector<std::unique_ptr<TiKeyId>>& ids,
                            std::vector<std::unique_ptr<TMasterKeyData>>& keys) = 0;
};

// The ID operations of a back-end; nullptr for a back-end without them (and for
// nullptr).
TIdOperations* IdOperationsOf(TAbstractTokenAPI* api);

// Says, in one error box owned by owner, that the token the caller named (its name and
// serial number; a token without a name is named by its serial number alone) is there
// but holds the ID of this name no longer, or not whole: what a read answering
// TListedIdRead::Gone shows.
void ShowIdGone(QWidget* owner, const AnsiString& name, const WideString& tokenName, const AnsiString& serial);

// Whether the key data of an ID on a token is what a write cut short leaves: bytes
// missing, so that they do not begin with one whole tree of DER or BER (none at all,
// zeros, a tree cut short). Such an ID is not there yet: the listings pass it over and
// a write of its name replaces it. Data that begins with a whole tree of either
// encoding was written whole, whatever it holds and whatever follows it, and so was
// data nested too deeply to judge: neither is ever taken for half-written.
bool IsHalfWrittenIdData(const uint8_t* data, size_t size);

}  // namespace tokens
