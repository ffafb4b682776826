// Fuzz target of the PKCS#12 readers and of the ID store's codec. The input is read as
// a PFX (TsmPFX), as a ContentInfo, as an AuthenticatedSafe and as SafeContents;
// whatever reads must write again without crashing, and its encoding must read back
// and write the same bytes. The input is also handed whole to the store's own decoder
// (the one Kelvane loads its store with) under the seeds' password "pw"; a store it
// accepts must encode and decode again to the same IDs. EncryptedData contents inside
// other PKCS#12 files are opened with the same password and their plaintext read as
// SafeContents.
#include "foundation/RandAbstract.h"
#include "kelvane/StoreCodec.h"
#include "pki/ContentTypes.h"
#include "pki/GenericEncoders.h"
#include "pki/PbeCipher.h"
#include "pki/Pfx.h"
#include "pki/SafeBags.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

using namespace pki;

// Iteration counts above the limit are not derived (the seeds use 2000 and 2048).
constexpr int32_t kMaxIterations = 2048;
const uint8_t kPassword[] = {'p', 0, 'w', 0};

void Check(bool condition) {
  if (!condition) std::abort();
}

// The blob reads whole with Read (Data, Len, Pos) and writes the same bytes again.
template <class ReadFn, class EncodeFn>
void CheckReadsBack(const TDerBlob& Blob, ReadFn Read, EncodeFn Encode) {
  int32_t pos = 0;
  const auto again = Read(Blob.Data(), Blob.Len(), pos);
  Check(again != nullptr && pos == Blob.Len());
  Check(SameDerBlob(Encode(*again), Blob));
}

std::unique_ptr<TsmPFX> ReadPfx(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  auto pfx = std::make_unique<TsmPFX>();
  return pfx->Decode(Data, Len, Pos) ? std::move(pfx) : nullptr;
}

void CheckContent(const TctPrimitive& Content) {
  CheckReadsBack(EncodeContentInfo(Content), &ReadContentInfo,
                 [](const TctPrimitive& c) { return EncodeContentInfo(c); });
}

void CheckBags(const TBagList& Bags) {
  for (const auto& bag : Bags) {
    AnsiString text;
    int32_t tag;
    GetBagFriendlyName(*bag, text, tag);
    GetBagCommonName(*bag, text, tag);
    CheckReadsBack(EncodeSafeBag(*bag), &ReadSafeBag, [](const T12pBag& b) { return EncodeSafeBag(b); });
  }
  const TDerBlob contents = EncodeSafeContents(Bags);
  Check(!contents.Empty());
}

// The content's PBE cipher when its iteration count is one the target derives.
Ta12iv* ModestPbe(const TctPrimitive& Content) {
  auto* pbe = dynamic_cast<Ta12iv*>(Content.Algorithm());
  return pbe != nullptr && pbe->Iterations <= kMaxIterations ? pbe : nullptr;
}

// One content of a PKCS#12 file's AuthenticatedSafe: a Data's bytes or an
// EncryptedData's plaintext read as SafeContents.
void ReadSafeContentsOf(TctPrimitive& Content) {
  CheckContent(Content);
  const foundation::TSecureBytes* bytes = nullptr;
  if (const auto* data = dynamic_cast<const TctData*>(&Content)) {
    bytes = &data->Data;
  } else if (Ta12iv* pbe = ModestPbe(Content)) {
    if (!pbe->SelectMode(amDecrypt) || !pbe->SetKey(kPassword, sizeof kPassword) || !Content.Open()) return;
    Check(Content.Inner != nullptr && pbe->Password == nullptr);
    CheckContent(*Content.Inner);
    if (const auto* inner = dynamic_cast<const TctData*>(Content.Inner.get())) bytes = &inner->Data;
  }
  if (bytes == nullptr || bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
  int32_t pos = 0;
  TBagList bags;
  if (ReadSafeContents(bytes->data(), static_cast<int32_t>(bytes->size()), pos, bags)) CheckBags(bags);
}

// The store's decoder on the whole input, asked for the password when it needs one.
// An accepted store encodes and decodes again to the same IDs.
void DecodeAsStore(const uint8_t* Data, size_t Size) {
  kelvane::TMasterPassword password;
  int asked = 0;
  const auto ask = [&asked](foundation::TSecureWideString& Entered) {
    ++asked;
    Entered = foundation::TSecureWideString(u"pw");
    return true;
  };
  kelvane::TIdStoreList ids;
  const kelvane::TStoreCodecResult result = kelvane::DecodeIdStore(Data, Size, password, ask, ids);
  Check(asked <= 1);
  Check(result == kelvane::TStoreCodecResult::Ok || ids.empty());
  if (result != kelvane::TStoreCodecResult::Ok) return;
  if (!password.IsSet()) password.Set(foundation::TSecureWideString(u"pw"));
  static const auto random = foundation::DefaultRandClass.Create();
  TDerBlob encoded;
  Check(kelvane::EncodeIdStore(ids, password, random.get(), encoded) == kelvane::TStoreCodecResult::Ok);
  kelvane::TIdStoreList again;
  Check(kelvane::DecodeIdStore(encoded.Data(), static_cast<size_t>(encoded.Len()), password, ask, again) ==
        kelvane::TStoreCodecResult::Ok);
  Check(again.size() == ids.size());
  for (size_t i = 0; i < ids.size(); ++i) Check(SameDerBlob(EncodeSafeBag(*again[i]), EncodeSafeBag(*ids[i])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const auto len = static_cast<int32_t>(size);

  int32_t pos = 0;
  if (const auto pfx = ReadPfx(data, len, pos)) {
    Check(pos > 0 && pos <= len);
    CheckReadsBack(pfx->Encode(), &ReadPfx, [](const TsmPFX& p) { return p.Encode(); });
    CheckContent(*pfx->AuthSafe);
    // The store's decoder derives a key for every encrypted level it opens: only
    // inputs whose outer level has a modest iteration count go to it (the levels
    // inside are ciphertext that mutations do not turn into other counts).
    if (pfx->AuthSafe->Algorithm() == nullptr || ModestPbe(*pfx->AuthSafe) != nullptr) DecodeAsStore(data, size);
    // Other PKCS#12 files: the contents of a plain authSafe.
    if (const auto* safe = dynamic_cast<const TctData*>(pfx->AuthSafe.get());
        safe != nullptr && safe->Data.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      int32_t safePos = 0;
      TContentList contents;
      if (ReadAuthenticatedSafe(safe->Data.data(), static_cast<int32_t>(safe->Data.size()), safePos, contents))
        for (const auto& content : contents) ReadSafeContentsOf(*content);
    }
  }

  pos = 0;
  if (const auto content = ReadContentInfo(data, len, pos)) CheckContent(*content);

  pos = 0;
  TContentList contents;
  if (ReadAuthenticatedSafe(data, len, pos, contents))
    for (const auto& content : contents) CheckContent(*content);

  pos = 0;
  TBagList bags;
  if (ReadSafeContents(data, len, pos, bags)) CheckBags(bags);
  return 0;
}
