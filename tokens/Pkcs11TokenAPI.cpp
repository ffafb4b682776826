#include "tokens/Pkcs11TokenAPI.h"

#include "tokens/TokenTypes.h"

#include <algorithm>

namespace tokens {

namespace {

// The loader of the PKCS#11 back-end and its use count, shared by its objects.
TCryptokiShare& Pkcs11Share() {
  static TCryptokiShare share;
  return share;
}

}  // namespace

const TPKCS11Variant& PKCS11Variant() {
  static const TPKCS11Variant variant{kTokenTypePKCS11, &Pkcs11Share, false, true, false};
  return variant;
}

TPKCS11TokenAPI::TPKCS11TokenAPI() : TPKCS11TokenAPI(PKCS11Variant()) {}

TPKCS11TokenAPI::TPKCS11TokenAPI(const TPKCS11Variant& variant) : variant_(variant) {
  variant_.share().Acquire(TokenLibraryName(variant_.typeId));
}

TPKCS11TokenAPI::~TPKCS11TokenAPI() {
  // Sessions first (each closes itself), then the module is finalised, and the last
  // object of the kind unloads it.
  slotIds_.clear();
  sessions_.clear();
  if (started_ && functionList_) functionList_->C_Finalize(nullptr);
  functionList_ = nullptr;
  variant_.share().Release();
}

int TPKCS11TokenAPI::GetTokenType() const { return variant_.typeId; }

bool TPKCS11TokenAPI::CheckResult(CK_RV rv) {
  if (rv == CKR_OK) return false;
  lastError_ = rv;
  return true;
}

CK_RV TPKCS11TokenAPI::ReadSlotList() {
  CK_ULONG count = 0;
  CK_RV rv = functionList_->C_GetSlotList(CK_FALSE, nullptr, &count);
  if (CheckResult(rv)) return rv;
  // The list may change between the two calls: the second call's count is the one
  // that holds, and a list that grew meanwhile is read again with room for it.
  for (int attempt = 0; attempt < kSlotListAttempts; ++attempt) {
    count = std::min(count, kMaxSlots);
    slotIds_.assign(count, 0);
    if (count == 0) return CKR_OK;
    CK_ULONG got = count;
    rv = functionList_->C_GetSlotList(CK_FALSE, slotIds_.data(), &got);
    if (rv == CKR_BUFFER_TOO_SMALL && got > count) {
      count = got;
      continue;
    }
    if (CheckResult(rv)) {
      slotIds_.clear();
      return rv;
    }
    slotIds_.resize(std::min(got, count));  // never more than the module filled
    return CKR_OK;
  }
  slotIds_.clear();
  CheckResult(CKR_BUFFER_TOO_SMALL);
  return CKR_BUFFER_TOO_SMALL;
}

CK_RV TPKCS11TokenAPI::StartLibrary() {
  if (started_) return CKR_OK;
  const bool retry = variant_.retryStartAndRereadSlots;
  if (!retry) started_ = true;  // one attempt per object
  TCryptoki* loader = variant_.share().Loader();
  CK_FUNCTION_LIST_PTR list = nullptr;
  CK_RV rv = loader ? loader->GetFunctionList(list) : CKR_LIBRARY_NOT_FOUND;
  if (rv == CKR_OK && !list) rv = CKR_GENERAL_ERROR;
  if (CheckResult(rv)) return rv;
  functionList_ = list;
  rv = functionList_->C_Initialize(nullptr);
  if (CheckResult(rv)) {
    // Without a successful C_Initialize there is nothing to finalise.
    functionList_ = nullptr;
    return rv;
  }
  if (retry) {
    started_ = true;  // only a start that succeeded counts
    return CKR_OK;   // the selection reads the slot list
  }
  return ReadSlotList();
}

bool TPKCS11TokenAPI::EnsureStarted() {
  if (!started_) {
    startResult_ = StartLibrary();
    ready_ = startResult_ == CKR_OK;
  }
  return ready_;
}

bool TPKCS11TokenAPI::EnsureStartedOrReport(QWidget* owner) {
  if (EnsureStarted()) return true;
  lastError_ = startResult_;
  ShowCkrError(startResult_, owner);
  return false;
}

bool TPKCS11TokenAPI::IsDriverPresent() { return EnsureStarted(); }

bool TPKCS11TokenAPI::InitLibrary() { return EnsureStarted(); }

int TPKCS11TokenAPI::LastErrorCode() const {
  // Every value of the table fits in 32 bits; a wider one cannot be told apart by its
  // low bits, so it reads as a general error.
  const CK_RV rv = lastError_ > 0xFFFFFFFFUL ? CKR_GENERAL_ERROR : lastError_;
  return static_cast<int>(static_cast<uint32_t>(rv));
}

void TPKCS11TokenAPI::ErrorText(int code, WideString& text) const {
  CkrTextW(static_cast<CK_RV>(static_cast<uint32_t>(code)), text);
}

std::unique_ptr<TAbstractTokenAPI> NewPKCS11TokenAPI() { return std::make_unique<TPKCS11TokenAPI>(); }

}  // namespace tokens
