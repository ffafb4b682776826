#include "kelvane/StoreCodec.h"

#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/PbeCipher.h"
#include "pki/Pfx.h"

#include <limits>

namespace kelvane {
namespace {

using foundation::TSecureBytes;

bool FitsInt32(size_t size) { return size <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); }

// Bytes that must be one element and nothing else, read by Read (Data, Len, Pos, out).
template <class ReadFn, class Out>
bool ReadWhole(const TSecureBytes& bytes, ReadFn read, Out& out) {
  if (!FitsInt32(bytes.size())) return false;
  const auto len = static_cast<int32_t>(bytes.size());
  int32_t pos = 0;
  return pki::DerIsWholeElement(bytes.data(), len) && read(bytes.data(), len, pos, out) && pos == len;
}

// The decrypted AuthenticatedSafe's contents: Data contents of keyBags only, moved to
// Ids in order. Anything else is not one of ours: it is refused whole, so that no later
// save can write a store without it. Each buffer is freed (wiped) as soon as what it
// holds has been read, so that a large store is not held several times over while its
// bags are made.
TStoreCodecResult ReadIds(pki::TctData& data, TIdStoreList& ids) {
  pki::TContentList contents;
  const bool read = ReadWhole(data.Data, &pki::ReadAuthenticatedSafe, contents);
  data.Data.clear();
  if (!read) return TStoreCodecResult::CannotDecrypt;
  for (const auto& info : contents) {
    auto* inner = dynamic_cast<pki::TctData*>(info.get());
    pki::TBagList bags;
    if (inner == nullptr || !ReadWhole(inner->Data, &pki::ReadSafeContents, bags))
      return TStoreCodecResult::Invalid;
    inner->Data.clear();
    for (auto& bag : bags) {
      auto* id = dynamic_cast<pki::T12PkeyBag*>(bag.get());
      if (id == nullptr) return TStoreCodecResult::Invalid;
      bag.release();
      ids.emplace_back(id);
    }
  }
  return TStoreCodecResult::Ok;
}

// The walk of DecodeIdStore once the PFX has been read.
TStoreCodecResult OpenLevels(pki::TsmPFX& pfx, TMasterPassword& password, const TAskMasterPassword& ask,
                             TIdStoreList& ids) {
  // From the authSafe inwards until the Data: every level of encryption is opened with
  // the one Master Password, which is asked at most once.
  pki::TctPrimitive* content = pfx.AuthSafe.get();
  for (int level = 0;; ++level) {
    if (auto* data = dynamic_cast<pki::TctData*>(content)) return ReadIds(*data, ids);
    auto* encrypted = dynamic_cast<pki::TctEncryptedData*>(content);
    if (encrypted == nullptr || level >= kStoreMaxEncryptionLevels) return TStoreCodecResult::Invalid;
    if (!password.IsSet()) {
      foundation::TSecureWideString entered;
      if (!ask || !ask(entered)) return TStoreCodecResult::Cancelled;
      password.Set(std::move(entered));
    }
    pki::TsmAlgorithm* algorithm = encrypted->Algorithm();
    if (algorithm == nullptr) return TStoreCodecResult::CannotDecrypt;
    const TSecureBytes key = password.CipherKey();
    if (!algorithm->SelectMode(pki::amDecrypt) || !algorithm->SetKey(key.data(), static_cast<int32_t>(key.size())))
      return TStoreCodecResult::CannotDecrypt;
    // Open forgets the key whatever its outcome.
    if (!encrypted->Open() || encrypted->Inner == nullptr) return TStoreCodecResult::CannotDecrypt;
    encrypted->EncryptedContent.clear();  // decrypted: the ciphertext is not needed again
    content = encrypted->Inner.get();
  }
}

// DecodeIdStore after the PFX has been read from the file.
TStoreCodecResult DecodeLevels(pki::TsmPFX& pfx, TMasterPassword& password, const TAskMasterPassword& ask,
                               TIdStoreList& ids) {
  if (pfx.AuthSafe == nullptr) return TStoreCodecResult::Invalid;
  const bool wasSet = password.IsSet();
  TIdStoreList read;
  const TStoreCodecResult result = OpenLevels(pfx, password, ask, read);
  if (result != TStoreCodecResult::Ok) {
    if (!wasSet) password.Forget();
    return result;
  }
  ids = std::move(read);
  return result;
}

bool DecodePfx(const uint8_t* data, size_t len, pki::TsmPFX& pfx) {
  return data != nullptr && len != 0 && FitsInt32(len) && pki::DecodeWholeBlob(pfx, data, static_cast<int32_t>(len));
}

}  // namespace

TStoreCodecResult DecodeIdStore(const uint8_t* Data, size_t Len, TMasterPassword& Password,
                                const TAskMasterPassword& Ask, TIdStoreList& Ids) {
  pki::TsmPFX pfx;
  if (!DecodePfx(Data, Len, pfx)) return TStoreCodecResult::Invalid;
  return DecodeLevels(pfx, Password, Ask, Ids);
}

TStoreCodecResult DecodeIdStore(TSecureBytes&& File, TMasterPassword& Password, const TAskMasterPassword& Ask,
                                TIdStoreList& Ids) {
  pki::TsmPFX pfx;
  const bool read = DecodePfx(File.data(), File.size(), pfx);
  File.clear();  // the PFX holds what is needed of it
  if (!read) return TStoreCodecResult::Invalid;
  return DecodeLevels(pfx, Password, Ask, Ids);
}

TSecureBytes PadToBlocks(const uint8_t* Data, size_t Len, size_t Block) {
  const size_t padding = Block - Len % Block;
  TSecureBytes padded(Len + padding);
  if (Len > 0) std::memcpy(padded.data(), Data, Len);
  for (size_t i = Len; i < padded.size(); ++i) padded[i] = static_cast<uint8_t>(padding);
  return padded;
}

TStoreCodecResult EncodeIdStore(const TIdStoreList& Ids, const TMasterPassword& Password,
                                foundation::TRandAbstract* Random, pki::TDerBlob& Encoded) {
  if (!Password.IsSet() || Random == nullptr) return TStoreCodecResult::CannotEncode;
  pki::TDerBlob safeContents = pki::EncodeSafeContents(Ids);
  if (safeContents.Empty()) return TStoreCodecResult::CannotEncode;

  // The AuthenticatedSafe: one Data ContentInfo holding the SafeContents.
  pki::TctData data;
  data.Data = TSecureBytes(safeContents.Data(), static_cast<size_t>(safeContents.Len()));
  pki::FreeDerBlob(safeContents);
  pki::TDerBlob plain = pki::DerEncodeSequence(pki::EncodeContentInfo(data));
  if (plain.Empty()) return TStoreCodecResult::CannotEncode;

  auto cipher = std::make_unique<pki::Ta12p128RC2>();
  const TSecureBytes padded = PadToBlocks(plain.Data(), static_cast<size_t>(plain.Len()),
                                          static_cast<size_t>(pki::Ta12p128RC2::Class.BlockSize()));
  pki::FreeDerBlob(plain);
  if (!FitsInt32(padded.size())) return TStoreCodecResult::CannotEncode;

  uint8_t salt[kStoreSaltLength] = {};  // the generator mixes in what the buffer holds
  if (!Random->RandomBytes(salt, sizeof salt)) return TStoreCodecResult::CannotEncode;
  cipher->Salt = TSecureBytes(salt, sizeof salt);
  cipher->Iterations = kStoreIterations;
  const TSecureBytes key = Password.CipherKey();
  TSecureBytes encrypted;
  const bool processed = cipher->SelectMode(pki::amEncrypt) &&
                         cipher->SetKey(key.data(), static_cast<int32_t>(key.size())) &&
                         cipher->Process(padded.data(), static_cast<int32_t>(padded.size()), encrypted);
  cipher->ClearKey();
  if (!processed) return TStoreCodecResult::CannotEncode;

  auto encryptedData = std::make_unique<pki::TctEncryptedData>();
  encryptedData->Version = 0;
  encryptedData->ContentType = pki::TctData::Class.OidIndex();
  encryptedData->ContentEncryptionAlgorithm = std::move(cipher);
  encryptedData->EncryptedContent = std::move(encrypted);

  pki::TsmPFX pfx;
  pfx.Version = kStoreVersion;
  pfx.AuthSafe = std::move(encryptedData);
  pki::TDerBlob encoded = pfx.Encode();
  if (encoded.Empty()) return TStoreCodecResult::CannotEncode;
  Encoded = std::move(encoded);
  return TStoreCodecResult::Ok;
}

}  // namespace kelvane
