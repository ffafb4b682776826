// Fuzz target of the PKCS#12 readers: the input is read as a PFX (TsmPFX), as a
// ContentInfo, as an AuthenticatedSafe and as SafeContents. Whatever reads must write
// again without crashing, and its encoding must read back and write the same bytes.
// The content is walked as the ID store loader walks it: EncryptedData under a
// password-based cipher of a modest iteration count is opened with the seeds' password
// "pw", and the plaintext read as an AuthenticatedSafe and as SafeContents.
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

// Contents nested in contents are walked at most this deep; iteration counts above the
// limit are not derived (the seeds use 2000 and 2048).
constexpr int kMaxDepth = 4;
constexpr int32_t kMaxIterations = 2048;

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

void Walk(TctPrimitive& Content, int Depth);

// Bytes that may be an AuthenticatedSafe or SafeContents.
void ReadInner(const foundation::TSecureBytes& Bytes, int Depth) {
  if (Bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
  const auto len = static_cast<int32_t>(Bytes.size());
  int32_t pos = 0;
  TContentList contents;
  if (ReadAuthenticatedSafe(Bytes.data(), len, pos, contents))
    for (const auto& content : contents) Walk(*content, Depth + 1);
  pos = 0;
  TBagList bags;
  if (ReadSafeContents(Bytes.data(), len, pos, bags)) CheckBags(bags);
}

void Walk(TctPrimitive& Content, int Depth) {
  CheckContent(Content);
  if (Depth >= kMaxDepth) return;
  if (Content.Kind() == ckData) {
    ReadInner(dynamic_cast<const TctData&>(Content).Data, Depth);
    return;
  }
  auto* pbe = dynamic_cast<Ta12iv*>(Content.Algorithm());
  if (pbe == nullptr || pbe->Iterations > kMaxIterations) return;
  static const uint8_t kPassword[] = {'p', 0, 'w', 0};
  if (!pbe->SelectMode(amDecrypt) || !pbe->SetKey(kPassword, sizeof kPassword) || !Content.Open()) return;
  Check(Content.Inner != nullptr && pbe->Password == nullptr);
  Walk(*Content.Inner, Depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const auto len = static_cast<int32_t>(size);

  int32_t pos = 0;
  if (const auto pfx = ReadPfx(data, len, pos)) {
    Check(pos > 0 && pos <= len);
    CheckReadsBack(pfx->Encode(), &ReadPfx, [](const TsmPFX& p) { return p.Encode(); });
    Walk(*pfx->AuthSafe, 0);
  }

  pos = 0;
  if (const auto content = ReadContentInfo(data, len, pos)) Walk(*content, 0);

  pos = 0;
  TContentList contents;
  if (ReadAuthenticatedSafe(data, len, pos, contents))
    for (const auto& content : contents) CheckContent(*content);

  pos = 0;
  TBagList bags;
  if (ReadSafeContents(data, len, pos, bags)) CheckBags(bags);
  return 0;
}
