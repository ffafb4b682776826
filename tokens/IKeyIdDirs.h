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
// before it closes the device, so no verified PIN outlives the operation; a reset that
// fails (twice) makes an operation that succeeded otherwise answer the reset's code.
// The write and the delete tell that case apart (notReset): their change is on the
// token, only a PIN may stay verified on it.
//
// A directory of an ID label whose key file is missing or half-written (size 0, fewer
// bytes than its size, or bytes that do not begin with one whole DER or BER tree:
// zeros, a tree cut short) is what a write cut short leaves behind (a kill, a
// pulled-out token): the listing passes it over and a write of that ID replaces it. A
// key file that begins with a whole tree (IsHalfWrittenIdData) was written whole,
// whatever it holds and whatever follows it: its ID is listed, and nothing removes it
// unasked.
//
// Sizes the token reports are never believed beyond the token's memory or the largest
// ID file, directory names are read as at most 32 bytes, and the directory walk is
// bounded. Key bytes live only in wiping buffers. Main thread only.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "tokens/IKeyUtil.h"
#include "tokens/IdOperations.h"
#include "tokens/TokenAPI.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tokens {

// The most root entries the listing looks at; a token that reports more ends the
// listing with kIKeyAborted (the IDs found so far stay listed).
constexpr uint32_t kMaxIKeyDirEntries = 1024;

// The largest ID file this program writes or reads: an ID's description (a DER
// string) and its key data (a DER private key) take a few hundred bytes; the largest
// iKey holds 64 KiB in all.
constexpr uint32_t kMaxIKeyIdFileSize = 64 * 1024;

// The lists a listing fills, parallel: one TiKeyId per readable ID and one
// TMasterKeyData with its key data, empty when its key file cannot be read.
using TiKeyIdList = std::vector<std::unique_ptr<TiKeyId>>;
using TMasterKeyList = std::vector<std::unique_ptr<TMasterKeyData>>;

// Reads the token name of the token with this serial number and, when ids is given,
// verifies the user PIN and lists the IDs on it. What is no ID or not yet one is
// passed over: a directory without an ID label or without a name (24), without a
// description file (10), with an empty description or one that holds fewer bytes than
// its size or is no DER string, or with a half-written key file. Anything else that
// would leave an ID out ends the listing with a code, so that no list is shown that the
// token did not give: a failing call of the library (its code), a description size no
// ID file has or a directory name without its terminating zero (8). An ID whose key
// file alone cannot be read is listed with an empty key; one whose key file holds
// something other than a key this program can use is listed with those bytes.
int32_t IKeyListIds(const TIKeySerial& serial, AnsiString& tokenName, TiKeyIdList* ids,
                    TMasterKeyList* keys, std::string_view userPin);

// Reads the key file of the directory of this label into data; serialOut receives
// the serial number of the token it came from. With a browsed token (a serial number
// other than zero) only that token is opened and asked, whether it is inserted or not
// (no PIN meant for it is ever verified on another device); without one, every device
// is walked from the first and the first that holds the directory is read. A kept
// context continues on its device. A new context resets the token's security state
// before it reads, so that no PIN verified by an earlier process opens the key file.
// On a failure readCode tells whether the ID could not be read (263) or the token is
// not inserted, or no inserted token holds it (264). When notWhole is given, the read
// of a browsed token that is inserted also fails, with notWhole set, when that token
// holds the ID no longer whole: no directory of the label (9), no key file (10), or a
// key file of size 0, of fewer bytes than its size or half-written
// (IsHalfWrittenIdData; 263): a removal or a write cut short since the caller's
// listing.
void IKeyReadIdData(const AnsiString& label, foundation::TSecureBytes& data,
                    TIKeySerial& serialOut, int32_t& status, uint32_t& context,
                    int32_t& readCode, const TIKeySerial& browsed = TIKeySerial{},
                    bool* notWhole = nullptr);

// Creates the directory of this label on the token with this serial number and
// writes the two files. A directory of the label whose key file is missing or
// half-written is removed first (which may stop for the user PIN that reading the key
// file needs and for the PIN that deleting needs); one with a key file written whole,
// or one that cannot be read, fails the write with 15 (or the first failing call's
// code). A
// failure after the directory was created removes it again, so that a later write of
// the same ID can succeed; a write the token took only in part is such a failure
// (kIKeyAborted). Files above kMaxIKeyIdFileSize are refused with 19
// before the token is opened. A new context resets the token's security state before
// it changes anything, so that no PIN verified by an earlier process lets the write
// through without the prompt; a kept context is not reset. When the ID was written
// whole and only the reset that ends the write failed (twice), the ID stays, the status
// is the reset's code and notReset (when given) is set; it stays false on every other
// path.
void IKeyWriteIdDir(const AnsiString& label, const uint8_t* key, int keyLength,
                    const uint8_t* description, int descriptionLength, const TIKeySerial& serial,
                    uint32_t& context, int32_t& status, bool* notReset = nullptr);

// Removes the directory of this label from the token with this serial number when the
// key file it holds now, read again (which needs the user PIN: 260), is accepted by
// heldKey; the removal itself may need a PIN of the token's root (260, 261). A key
// file heldKey does not accept (another key, one written since the caller's listing,
// a half-written or unreadable one) leaves the directory on the token: refused, status
// 0 (or the failing code of ending the context). A new context resets the token's
// security state first, as the write's does. When the directory was removed and only
// the reset after the removal failed (twice), the status is the reset's code and
// notReset (when given) is set; it stays false on every other path.
void IKeyDeleteIdDir(const AnsiString& label, const TIKeySerial& serial, const TKeyCheck& heldKey,
                     uint32_t& context, int32_t& status, bool& refused, bool* notReset = nullptr);

}  // namespace tokens
