/*
 * Supplies the defaults of the token interface and moves token selection to the main thread. Each
 * default with out arguments empties or zeroes them before answering false, so a caller never
 * reads values left over from an earlier call. The library and display names come from the token
 * type table, looked up at the back-end's own GetTokenType. SendSelectToken runs the back-end's
 * SelectToken through platform::RunOnMainThread.
 */
#include "tokens/TokenAPI.h"

#include "foundation/Messages.h"
#include "platform/MainThread.h"
#include "tokens/TokenTypes.h"

#include <QObject>

namespace tokens {

bool TAbstractTokenAPI::SameSerial(const AnsiString& serialA, const AnsiString& serialB) const {
  return serialA == serialB;
}

bool TAbstractTokenAPI::GetCounters(int, int, int, int& counter4, int& counter5, int, int, int,
                                    int& counter9, int& counter10, int) {
  // Only the four reference counters are written; the by-value arguments are ignored.
  counter4 = counter5 = counter9 = counter10 = 0;
  return false;
}

bool TAbstractTokenAPI::ReadId(QWidget*, const AnsiString&, foundation::TSecureBytes& data,
                               AnsiString& serial) {
  data.clear();
  serial.clear();
  return false;
}

bool TAbstractTokenAPI::EnumerateIds(QWidget*, const void*, int, const AnsiString&,
                                     WideString& tokenName, WideString& errorText, bool& ready,
                                     bool& flagX, bool& flagY, bool& flagZ) {
  tokenName.clear();
  errorText.clear();
  ready = flagX = flagY = flagZ = false;
  return false;
}

bool TAbstractTokenAPI::ChangeUserPin(QWidget*, const AnsiString&, const foundation::TShortString&,
                                      const foundation::TShortString&, bool& flag) {
  flag = false;
  return false;
}

bool TAbstractTokenAPI::ReservedOpA(int, int, int, int, bool& flag5, int) {
  flag5 = false;
  return false;
}

void TAbstractTokenAPI::ErrorText(int code, WideString& text) const { text = foundation::FailureText(code); }

bool TAbstractTokenAPI::OpenTokenEditor(QWidget*, const AnsiString&,
                                        std::unique_ptr<QObject>& object) {
  object.reset();
  return false;
}

bool TAbstractTokenAPI::ReservedOpB(QWidget*, const AnsiString&, std::unique_ptr<QObject>& object) {
  object.reset();
  return false;
}

// GetTokenType is virtual, so each back-end gets the names of its own type, such as type 2 for the
// PKCS#11 back-end.
AnsiString TAbstractTokenAPI::GetLibraryName() const { return TokenLibraryName(GetTokenType()); }

AnsiString TAbstractTokenAPI::GetDisplayName() const { return TokenDisplayName(GetTokenType()); }

bool TThreadSafeTokenAPI::SendSelectToken(const TSelectTokenRecW& record) {
  bool chosen = false;
  // chosen is captured by reference, which holds only because the calling thread waits until
  // SelectToken has returned.
  platform::RunOnMainThread(
      [&] { chosen = SelectToken(record.owner, record.caption, record.prompt); });
  return chosen;
}

}  // namespace tokens
