// Encryption IDs on an iKey 1000 token: every ID is one directory in the token's root,
// named with the token object label of the ID name ("ZQH", four hexadecimal digits of
// the name's CRC-16, a blank, the name). The directory reserves description length +
// key length + 8 bytes and holds two files: file 0, the description bytes as given
// (readable without a PIN), and file 1, the key bytes as given (readable after the
// user PIN).
//
// The four routines list, read, write and delete such directories. Each answers an
// iKey status: 0 success; 260 or 261 when it stopped for the user PIN or the SO PIN,
// with its context kept open for the caller to verify the PIN on and pass back
// (tokens/IKeyPinPrompt.h); any other code is the failing call's, with the context
// deleted. Every path that ends an operation resets the token's security state
// before it closes the device, so no verified PIN outlives the operation.
//
// Sizes the token reports are never believed beyond the token's memory, directory
// names are read as at most 32 bytes, and the directory walk is bounded. Key bytes
// live only in wiping buffers. Main thread only.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "tokens/IKeyUtil.h"
#include "tokens/TokenAPI.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tokens {

// The most root entries the listing looks at; a token that reports more ends the
// listing with kIKeyAborted (the IDs found so far stay listed).
constexpr uint32_t kMaxIKeyDirEntries = 1024;

// The lists a listing fills: one TiKeyId per readable ID and, when its key file is
// readable too, one TMasterKeyData.
using TiKeyIdList = std::vector<std::unique_ptr<TiKeyId>>;
using TMasterKeyList = std::vector<std::unique_ptr<TMasterKeyData>>;

// Reads the token name of the token with this serial number and, when ids is given,
// verifies the user PIN and lists the IDs on it. Directories that are not IDs, that
// have no readable name or whose description cannot be read or decoded are skipped.
int32_t IKeyListIds(const TIKeySerial& serial, AnsiString& tokenName, TiKeyIdList* ids,
                    TMasterKeyList* keys, std::string_view userPin);

// Finds the inserted token that holds the directory of this label (walking every
// device, or continuing on the kept context) and reads its key file into data;
// serialOut receives that token's serial number. On a failure readCode tells whether
// the ID could not be read (263) or no inserted token holds it (264).
void IKeyReadIdData(const AnsiString& label, foundation::TSecureBytes& data,
                    TIKeySerial& serialOut, int32_t& status, uint32_t& context,
                    int32_t& readCode);

// Creates the directory of this label on the token with this serial number and
// writes the two files. A failure after the directory was created removes it again,
// so that a later write of the same ID can succeed; a write the token took only in
// part is such a failure (kIKeyAborted).
void IKeyWriteIdDir(const AnsiString& label, const uint8_t* key, int keyLength,
                    const uint8_t* description, int descriptionLength, const TIKeySerial& serial,
                    uint32_t& context, int32_t& status);

// Removes the directory of this label from the token with this serial number.
void IKeyDeleteIdDir(const AnsiString& label, const TIKeySerial& serial, uint32_t& context,
                     int32_t& status);

}  // namespace tokens
