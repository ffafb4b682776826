// The PKCS#11 back-end (token type 2, "Aladdin eToken Pro", module etpkcs11.dll): a
// token interface over a PKCS#11 module loaded at run time. Encryption IDs are
// private CKO_DATA objects with the application "Orvisto Dravemont!", labelled with
// the token object label of the ID name and holding the DER of the ID's
// PrivateKeyInfo as value.
//
// Units: Pkcs11TokenAPI.cpp (life cycle, start, results), Pkcs11Session.cpp (session
// cache, login, token and PIN initialisation), Pkcs11Ids.cpp (the ID operations),
// Pkcs11Selection.cpp (token selection, serial and label, PIN change, token editor).
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "tokens/Cryptoki.h"
#include "tokens/IdOperations.h"
#include "tokens/Pkcs11Session.h"
#include "tokens/TokenAPI.h"

#include <p11-kit/pkcs11.h>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class QWidget;

namespace tokens {

class TTokenSelForm;

// The application string of every ID object (18 bytes, no terminating zero).
inline constexpr std::string_view kIdApplication = "Orvisto Dravemont!";

// Buffers of the ID operations: the labels read by the listing, and the values read by
// the listing and by ReadId. A module that reports a longer value than the buffer is
// not believed. An object whose value does not fit is not listed, and WriteId refuses
// key data or a label that could not be read back.
constexpr CK_ULONG kListBufferSize = 1024;
constexpr CK_ULONG kReadBufferSize = 1000;
// Handles asked for by one C_FindObjects call (the listing and the deletion loop
// until the module returns none).
constexpr CK_ULONG kFindBatch = 128;
// The most mechanisms read per slot for the selection dialog.
constexpr CK_ULONG kMaxMechanisms = 256;
// The most slots taken from a module, and how often the slot list is read again while
// it keeps growing between the count and the list.
constexpr CK_ULONG kMaxSlots = 4096;
constexpr int kSlotListAttempts = 8;
// How often an ID operation opens a new session after its session was dropped.
constexpr int kSessionReopens = 1;

// Help contexts and captions of the ID operations' prompts.
constexpr int kWriteIdHelp = 2016;
constexpr int kDeleteIdHelp = 2017;
constexpr int kChangePinHelp = 1007;
constexpr int kReadIdHelp = 15001;

// How a kind of PKCS#11 back-end differs from the eToken one. The back-ends share
// all their PKCS#11 code; each kind passes its own variant (a constant that outlives
// its objects).
// A PIN as the module's interface takes it: the module only reads it, but the
// pointer type of the interface is not const.
CK_UTF8CHAR_PTR PinBytes(const foundation::TShortString& pin);

struct TPKCS11Variant {
  int typeId;                  // the token type: names the module and the dialog caption
  TCryptokiShare& (*share)();  // the kind's own loader and use count
  // A failed start is tried again by the next operation that needs the module, and the
  // start reads no slot list: every selection (and its Refresh) reads it afresh.
  bool retryStartAndRereadSlots;
  bool editButton;  // the selection dialog offers Edit (the token editor)
  // The session cache is searched newest first on the serial or slot alone; a cached
  // read-only session gives way to a read/write request, and a cached session whose
  // slot no longer holds a token is dropped. Initialisation is offered only for a token
  // with neither its token nor its user PIN initialised, and an uninitialised user PIN
  // at login is an ordinary failure.
  bool checkedSessionCache;
};

// The eToken Pro's variant (type 2, etpkcs11.dll).
const TPKCS11Variant& PKCS11Variant();

class TPKCS11TokenAPI : public TThreadSafeTokenAPI, public TIdOperations {
 public:
  TPKCS11TokenAPI();
  ~TPKCS11TokenAPI() override;

  // ---- The token interface ---------------------------------------------------------
  int GetTokenType() const override;  // the variant's type (2 for the eToken)
  bool GetFlagA() const override { return true; }
  bool GetFlagB() const override { return true; }
  uint8_t GetFlagSetA() const override { return 0x0A; }
  uint8_t GetCapabilities() const override { return 0x05; }
  bool InitLibrary() override;
  bool SelectToken(QWidget* owner, const WideString& caption, const WideString& prompt) override;
  bool ReadId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
              AnsiString& serial) override;
  bool IsDriverPresent() override;
  void GetSerialNumber(AnsiString& serial) override;
  void GetTokenLabel(const AnsiString& serial, WideString& label) override;
  // The listing without ID lists (Tarnell's form): lists nothing, ready false, true.
  bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                    WideString& tokenName, WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                    bool& flagZ) override;
  bool ResetSecurityState() override { return true; }
  bool ChangeUserPin(QWidget* owner, const AnsiString& serial, const foundation::TShortString& oldPin,
                     const foundation::TShortString& newPin, bool& flag) override;
  bool OpenTokenEditor(QWidget* owner, const AnsiString& serial, std::unique_ptr<QObject>& object) override;
  // The last error as the interface's integer: the return value's 32 bits (every
  // standard and vendor value fits); LastRv keeps the whole value.
  int LastErrorCode() const override;
  uint8_t ErrorDomain() const override { return kErrorDomainPKCS11; }
  void ErrorText(int code, WideString& text) const override;

  // ---- The ID operations (Kelvane) ---------------------------------------------------
  // Creates the ID object. Objects of exactly its label whose value is half-written
  // (IsHalfWrittenIdData) are destroyed first, in the same logged-in session: what a
  // write cut short left is replaced. An object of the label whose value begins with a
  // whole tree, or cannot be read, stays. When that clean-up fails (after one new
  // session for a dropped one), the failing call's text is shown and nothing is created.
  bool WriteId(QWidget* owner, const AnsiString& name, const AnsiString& serial, const uint8_t* key,
               int keyLength, const uint8_t* description, int descriptionLength) override;
  // Destroys the objects of the name whose value (read with ReadId's buffer) heldKey
  // accepts; every other object of the name stays, and one warning box says how many.
  bool DeleteId(QWidget* owner, const TiKeyId& id, const AnsiString& serial, const TKeyCheck& heldKey) override;
  // ReadId of the listed ID's name: every object of the name is read, and the key is
  // taken only when they agree.
  TListedIdRead ReadListedId(QWidget* owner, const TiKeyId& id, foundation::TSecureBytes& data,
                             AnsiString& serial) override {
    return ReadNamedId(owner, id.Name, data, serial);
  }
  bool EnumerateIds(QWidget* owner, const void* reserved, int reservedSize, const AnsiString& serial,
                    WideString& tokenName, WideString& errorText, bool& ready, bool& flagX, bool& flagY,
                    bool& flagZ, std::vector<std::unique_ptr<TiKeyId>>& ids,
                    std::vector<std::unique_ptr<TMasterKeyData>>& keys) override;

  // ---- Binding (Pkcs11TokenAPI.cpp) ---------------------------------------------------
  // True when rv is not CKR_OK; a non-zero rv becomes the last error.
  bool CheckResult(CK_RV rv);
  CK_RV LastRv() const { return lastError_; }
  CK_FUNCTION_LIST_PTR FunctionList() const { return functionList_; }
  const std::vector<CK_SLOT_ID>& SlotIds() const { return slotIds_; }
  bool Started() const { return started_; }
  bool Ready() const { return ready_; }

  // ---- Sessions (Pkcs11Session.cpp) ----------------------------------------------------
  // A session on the token with this serial (serial given) or in this slot (slotId
  // given), from the cache or newly opened and, unless kind says otherwise, logged in
  // as the user after asking the PIN. Exactly one of serial and slotId is given. The
  // session stays owned by the cache. Null when none: outFlags and rc tell why.
  TSession* OpenSession(const AnsiString* serial, const CK_SLOT_ID* slotId, uint8_t kind,
                        uint8_t& outFlags, int helpContext, uint8_t messageNumber, QWidget* owner,
                        CK_RV& rc);
  // True when rv is CKR_OK. A value that means the session is gone (device removed,
  // session closed, invalid session handle, token not present) drops the session:
  // session is then null.
  bool CheckAndDrop(TSession*& session, CK_RV rv);
  // Takes the session out of the cache and closes it.
  void DropSession(TSession*& session);
  // Closes every cached session; the cache stays, empty.
  void FreeSessions();

 protected:
  // A back-end of another PKCS#11 kind.
  explicit TPKCS11TokenAPI(const TPKCS11Variant& variant);
  const TPKCS11Variant& Variant() const { return variant_; }
  void SetLastError(CK_RV rv) { lastError_ = rv; }

 private:
  enum class TInitResult { Done, Cancelled, Failed };
  struct TSessionRequest;  // one OpenSession request on its way (Pkcs11Session.cpp)

  // A cached session that answers the request, or null (checkedSessionCache rules when
  // the variant says so).
  TSession* FindCachedSession(const AnsiString* serial, const CK_SLOT_ID* slotId, CK_FLAGS openFlags,
                              uint8_t kind);

  // The one-time start: module, C_Initialize, slot list. A failed start is not tried
  // again by this object.
  CK_RV StartLibrary();
  // Starts when not started yet; answers ready.
  bool EnsureStarted();
  // The same, and when the library could not be started shows why (every time).
  bool EnsureStartedOrReport(QWidget* owner);
  CK_RV ReadSlotList();

  // The steps of OpenSession after the cache lookup. Each answers false when the
  // request ends there without a session (its out flags and rc say why); a step that
  // fails closes the session it leaves open.
  // The slot of the first present token that matches (the given slot, or the serial):
  // its index, id, slot and token information.
  bool FindTokenSlot(const AnsiString* serial, const CK_SLOT_ID* slotId, TSessionRequest& request);
  // Opens a session on the slot; a token that cannot open one because it is not
  // initialised is offered for initialisation when the request allows it.
  bool OpenOnSlot(TSessionRequest& request);
  // Logs the session in as the user unless the request says otherwise: asks the PIN,
  // or only reports that a login is needed.
  bool LogInUser(TSessionRequest& request);
  // After a login refused for an uninitialised user PIN: sets the user PIN (or
  // initialises the whole token) and logs in with the new PIN; rc is the login's result.
  bool LogInWithNewUserPin(TSessionRequest& request);

  // Initialises an uninitialised token (SO PIN, user PIN, label), then opens a new
  // session with openFlags into handle. userPin receives the user PIN chosen.
  TInitResult InitializeToken(CK_SLOT_ID slotId, const CK_TOKEN_INFO& tokenInfo, CK_FLAGS openFlags,
                              CK_SESSION_HANDLE& handle, foundation::TShortString& userPin,
                              uint8_t& outFlags, QWidget* owner, CK_RV& rc);
  // Sets an uninitialised user PIN: logs in as the Security Officer (asking the SO
  // PIN), then C_InitPIN. newPin receives the PIN set. True when it was set.
  bool InitUserPin(CK_SESSION_HANDLE handle, const CK_TOKEN_INFO& tokenInfo,
                   const WideString& errorText, foundation::TShortString& newPin, QWidget* owner,
                   CK_RV& rc);

  // The work of ReadId and ReadListedId. When the token the caller names (serial on
  // entry) is there and open but holds no whole value under the name, one error box
  // says so and the answer is Gone; otherwise a missing ID is met with message 91 and
  // Retry.
  TListedIdRead ReadNamedId(QWidget* owner, const AnsiString& name, foundation::TSecureBytes& data,
                            AnsiString& serial);

  // The labels of the objects listed under name on the token with this serial: the
  // label MakeTokenObjectLabel makes and every other exact label the last listing
  // found for that name.
  std::vector<AnsiString> LabelsOfName(const AnsiString& serial, const AnsiString& name) const;
  // Finds the ID objects of name under each label of LabelsOfName, in that order.
  bool FindObjectsOfName(TSession*& session, const AnsiString& name, std::vector<CK_OBJECT_HANDLE>& found,
                         CK_RV& rv);
  // Finds every object matching the template (until the module returns none) and
  // always ends the find. False with rv when a call failed; the session may be dropped.
  bool FindAll(TSession*& session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
               std::vector<CK_OBJECT_HANDLE>& found, CK_RV& rv);
  // Reads one attribute into buffer; false when the call failed or the module
  // reported a length beyond the buffer. length receives the value's length.
  bool ReadAttribute(TSession*& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                     uint8_t* buffer, CK_ULONG size, CK_ULONG& length, CK_RV& rv);
  // Reads an object's CKA_VALUE with ReadId's buffer: value holds exactly the value, or
  // nothing when it could not be read (see ReadAttribute).
  bool ReadValue(TSession*& session, CK_OBJECT_HANDLE object, foundation::TSecureBytes& value, CK_RV& rv);
  // Destroys the ID objects of exactly this label whose value reads and is
  // half-written. False with rv when the search, a read that dropped the session, or a
  // destruction failed (the session may be dropped); an object whose value cannot be
  // read otherwise is left alone.
  bool DestroyHalfWrittenObjects(TSession*& session, const AnsiString& label, CK_RV& rv);

  // ---- Token selection (Pkcs11Selection.cpp) -------------------------------------------
  void FillTokenSelForm(TTokenSelForm& form, const WideString& caption, const WideString& prompt);
  void EditSelectedToken(TTokenSelForm& form, QWidget* owner);

  const TPKCS11Variant& variant_;
  CK_RV lastError_ = CKR_OK;
  // The result of the one start of the library; a failed start is reported with it on
  // every later attempt ("library not found" each time, not only the first).
  CK_RV startResult_ = CKR_OK;
  std::vector<CK_SLOT_ID> slotIds_;
  std::vector<std::unique_ptr<TSession>> sessions_;
  bool ready_ = false;
  bool started_ = false;
  CK_FUNCTION_LIST_PTR functionList_ = nullptr;
  CK_TOKEN_INFO chosenToken_{};
  // Per token serial: name -> the exact labels the last listing found for it.
  std::map<AnsiString, std::map<AnsiString, std::vector<AnsiString>>> listedLabels_;
};

// The factory's creator for type 2.
std::unique_ptr<TAbstractTokenAPI> NewPKCS11TokenAPI();

}  // namespace tokens
