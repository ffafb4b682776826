// The token interface: the defaults every back-end inherits, Kelvane's ID operations,
// the main-thread marshalling of SelectToken, the wiping key data and the message
// numbers of the two programs.
#include "TestBackends.h"

#include "foundation/Messages.h"
#include "platform/MainThread.h"
#include "tokens/TokenMessages.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using tokenstest::TTestTokenAPI;

TEST(TAbstractTokenAPI, Defaults) {
  TTestTokenAPI api(tokens::kTokenTypeIKey1000);
  // SameSerial compares bytes exactly: case matters and an embedded NUL counts, so "A\0B" and "A"
  // differ by length.
  EXPECT_TRUE(api.SameSerial("", ""));
  EXPECT_TRUE(api.SameSerial(std::string("A\0B", 3), std::string("A\0B", 3)));
  EXPECT_FALSE(api.SameSerial("abc", "ABC"));
  EXPECT_FALSE(api.SameSerial(std::string("A\0B", 3), "A"));
  EXPECT_FALSE(api.GetFlagA() || api.GetFlagB() || api.GetFlagC() || api.GetFlagD() ||
               api.GetFlagE() || api.GetFlagF());
  EXPECT_EQ(api.GetFlagSetA(), 0);
  EXPECT_EQ(api.GetCapabilities(), 0);
  EXPECT_EQ(api.GetParameter(7), 0);
  EXPECT_TRUE(api.InitLibrary());
  EXPECT_EQ(api.LastErrorCode(), 0);
  EXPECT_EQ(api.ErrorDomain(), tokens::kErrorDomainNone);

  // The counters start nonzero so that the test shows the default zeroes its outputs even as it
  // fails.
  int c4 = 1, c5 = 2, c9 = 3, c10 = 4;
  EXPECT_FALSE(api.GetCounters(9, 9, 9, c4, c5, 9, 9, 9, c9, c10, 9));
  EXPECT_EQ(c4 | c5 | c9 | c10, 0);

  foundation::TSecureBytes data("old key");
  AnsiString serial = "old serial";
  // The default fails yet clears both the stale key data and the serial, so a caller never keeps
  // earlier contents.
  EXPECT_FALSE(api.ReadId(nullptr, "name", data, serial));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(serial.empty());

  WideString name = u"x", error = u"y";
  bool ready = true, x = true, y = true, z = true;
  // The short overload's default clears both texts and all four flags.
  EXPECT_FALSE(api.EnumerateIds(nullptr, nullptr, 0, "serial", name, error, ready, x, y, z));
  EXPECT_TRUE(name.empty() && error.empty());
  EXPECT_FALSE(ready || x || y || z);

  bool flag = true;
  EXPECT_FALSE(api.ChangeUserPin(nullptr, "serial", foundation::TShortString("1"),
                                 foundation::TShortString("2"), flag));
  EXPECT_FALSE(flag);
  flag = true;
  EXPECT_FALSE(api.ReservedOpA(1, 2, 3, 4, flag, 6));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(api.ReservedOpC(1, 2, 3, 4, 5));
  EXPECT_FALSE(api.ReservedOpD(1, 2, 3, 4));

  // The interface's default has no code table: every code is a failure with its code.
  WideString text = u"stale";
  // The text starts stale to show it is overwritten rather than appended to.
  api.ErrorText(5, text);
  EXPECT_EQ(text, u"The operation failed (error code 5).");
  api.ErrorText(0, text);
  EXPECT_EQ(text, u"The operation failed.");

  // A known type maps to fixed library and display names, while unknown types answer empty names.
  EXPECT_EQ(api.GetLibraryName(), "IKEYAPI.dll");
  EXPECT_EQ(api.GetDisplayName(), "Rainbow iKey1000");
  EXPECT_EQ(TTestTokenAPI(99).GetLibraryName(), "");
  EXPECT_EQ(TTestTokenAPI(1).GetDisplayName(), "");
}

// Both OpenTokenEditor and ReservedOpB take ownership of the object: the default fails, destroys
// it and leaves the pointer null.
TEST(TAbstractTokenAPI, OpenTokenEditorDefaultFreesTheObject) {
  TTestTokenAPI api(tokens::kTokenTypePKCS11);
  for (int op = 0; op < 2; ++op) {
    std::unique_ptr<QObject> object = std::make_unique<QObject>();
    bool destroyed = false;
    // The destroyed signal proves the object was deleted, not just released from the pointer.
    QObject::connect(object.get(), &QObject::destroyed, [&] { destroyed = true; });
    const bool result = op == 0 ? api.OpenTokenEditor(nullptr, "serial", object)
                                : api.ReservedOpB(nullptr, "serial", object);
    EXPECT_FALSE(result);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(api.OpenTokenEditor(nullptr, "serial", object));  // nil stays nil
    EXPECT_EQ(object, nullptr);
  }
}

TEST(IdOperationsOf, OnlyBackEndsWithIdOperations) {
  tokenstest::TTestIdTokenAPI withIds;
  TTestTokenAPI without(tokens::kTokenTypeAvtor);
  // IdOperationsOf answers the TIdOperations side only of a back-end that implements it, and null
  // for others or for null.
  EXPECT_EQ(tokens::IdOperationsOf(&withIds), static_cast<tokens::TIdOperations*>(&withIds));
  EXPECT_EQ(tokens::IdOperationsOf(&without), nullptr);
  EXPECT_EQ(tokens::IdOperationsOf(nullptr), nullptr);
}

// ---- Main-thread marshalling ---------------------------------------------------------

// SelectToken as a thread-safe back-end writes it: off the main thread it sends its
// arguments over; on the main thread it "shows its dialog" (records what it got).
class TMarshallingTokenAPI final : public tokens::TThreadSafeTokenAPI {
 public:
  int GetTokenType() const override { return tokens::kTokenTypePKCS11; }
  // Every call is counted, so a call from a worker counts twice: once on the worker, once when
  // SendSelectToken runs it on the main thread.
  bool SelectToken(QWidget* owner, const WideString& caption, const WideString& prompt) override {
    ++calls;
    if (!platform::IsMainThread()) return SendSelectToken({owner, caption, prompt});
    // Compares real Qt threads, independently of platform::IsMainThread.
    shownOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    shownCaption = caption;
    shownPrompt = prompt;
    // "throw" tests exception passing, "choose" answers true and any other caption false.
    if (caption == u"throw") throw std::runtime_error("dialog failed");
    return caption == u"choose";
  }
  bool IsDriverPresent() override { return true; }
  void GetSerialNumber(AnsiString& serial) override { serial.clear(); }
  void GetTokenLabel(const AnsiString&, WideString& label) override { label.clear(); }
  bool ResetSecurityState() override { return true; }

  // Atomic because both the worker and the main thread increment it.
  std::atomic<int> calls{0};
  bool shownOnMainThread = false;
  WideString shownCaption, shownPrompt;
};

// Calls SelectToken on a worker thread and keeps the main thread's events flowing
// until the worker is done, as the main window's event loop would.
template <class Call>
void OnWorker(Call call) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    call();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
}

TEST(TThreadSafeTokenAPI, SelectTokenFromAWorkerRunsOnTheMainThread) {
  for (const char16_t* caption : {u"choose", u"cancel"}) {
    TMarshallingTokenAPI api;
    bool result = false;
    OnWorker([&] { result = api.SelectToken(nullptr, caption, u"prompt"); });
    // Both captions are tried so the answer is shown to travel back from the main thread.
    EXPECT_EQ(result, WideString(caption) == u"choose");
    EXPECT_EQ(api.calls, 2);  // once on the worker, once on the main thread
    EXPECT_TRUE(api.shownOnMainThread);
    EXPECT_EQ(api.shownCaption, caption);
    EXPECT_EQ(api.shownPrompt, u"prompt");
  }
}

TEST(TThreadSafeTokenAPI, AnExceptionOnTheMainThreadReachesTheCaller) {
  TMarshallingTokenAPI api;
  bool caught = false;
  OnWorker([&] {
    try {
      api.SelectToken(nullptr, u"throw", u"");
    } catch (const std::runtime_error&) {
      // The exception raised on the main thread surfaces on the worker that made the call.
      caught = true;
    }
  });
  EXPECT_TRUE(caught);
}

TEST(TThreadSafeTokenAPI, OnTheMainThreadNothingIsSent) {
  TMarshallingTokenAPI api;
  EXPECT_TRUE(api.SelectToken(nullptr, u"choose", u""));
  // On the main thread the call is handled in place, so it is counted once.
  EXPECT_EQ(api.calls, 1);
}

// ---- Key data ------------------------------------------------------------------------

class WipeRecorder final : public foundation::ISecureBlockObserver {
 public:
  void Released(const uint8_t* block, size_t size) override {
    ++blocks;
    // Records whether every byte of each released block was already zero.
    allZero = allZero && std::all_of(block, block + size, [](uint8_t b) { return b == 0; });
  }
  int blocks = 0;
  bool allZero = true;

 private:
  // Declared last so that blocks and allZero are initialised before the observer is installed.
  foundation::ScopedSecureBlockObserver scope_{*this};
};

TEST(TMasterKeyData, KeyBytesAreWipedWhenReleased) {
  const uint8_t key[] = {0x30, 0x82, 0x01, 0x02, 0xAA, 0xBB, 0xCC};
  WipeRecorder recorder;
  {
    auto data = std::make_unique<tokens::TMasterKeyData>(key, sizeof key);
    EXPECT_EQ(data->Size(), sizeof key);
    EXPECT_TRUE(std::equal(key, key + sizeof key, data->Data()));
    // Freeing the data releases exactly one block.
    data.reset();  // the caller frees the listed key data
  }
  EXPECT_EQ(recorder.blocks, 1);

  tokens::TMasterKeyData kept(key, sizeof key);
  tokens::TMasterKeyData moved(std::move(kept));
  // The moved-from data is left empty and releases nothing; only Release on the target frees the
  // block, bringing the count to two.
  EXPECT_EQ(kept.Size(), 0u);
  EXPECT_EQ(kept.Data(), nullptr);
  moved.Release();
  EXPECT_EQ(moved.Size(), 0u);
  EXPECT_EQ(moved.Data(), nullptr);
  EXPECT_EQ(recorder.blocks, 2);

  // Default-constructed data holds no block, so Release leaves the count at two.
  tokens::TMasterKeyData empty;  // nothing to free
  empty.Release();
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(recorder.blocks, 2);
  EXPECT_TRUE(recorder.allZero);
}

// ---- Message numbers -----------------------------------------------------------------

TEST(TokenMessages, EachProgramFindsItsOwnTexts) {
  using foundation::TProgram;
  using tokens::TTokenMessage;
  struct Case {
    TProgram program;
    TTokenMessage message;
    const char* text;
  };
  // The change-PIN caption has the same text in both programs, while the ID-list caption is empty
  // in both.
  const Case cases[] = {
      {TProgram::Kelvane, TTokenMessage::ChangePinCaption, "Change Private Key PIN"},
      {TProgram::Tarnell, TTokenMessage::ChangePinCaption, "Change Private Key PIN"},
      {TProgram::Kelvane, TTokenMessage::IdListPinCaption, ""},
      {TProgram::Tarnell, TTokenMessage::IdListPinCaption, ""},
  };
  for (const Case& c : cases) {
    // The program's message table is installed before its number is looked up.
    foundation::SetDefaultMessages(c.program);
    EXPECT_EQ(foundation::MsgTextA(tokens::TokenMessageNumber(c.message, c.program)), c.text);
  }
  EXPECT_EQ(tokens::TokenMessageNumber(TTokenMessage::IdListPinCaption, TProgram::Kelvane), 200);
  EXPECT_EQ(tokens::TokenMessageNumber(TTokenMessage::Crystal1Code0, TProgram::Tarnell), 202);
  EXPECT_EQ(tokens::TokenMessageNumber(TTokenMessage::Crystal1CodeMinus1, TProgram::Tarnell), 217);
  EXPECT_EQ(tokens::TokenMessageNumber(TTokenMessage::Crystal1NotFound, TProgram::Tarnell), 218);
  // Zero means this message has no number in that program.
  EXPECT_EQ(tokens::TokenMessageNumber(TTokenMessage::Crystal1Code0, TProgram::Kelvane), 0);
  // This program is Kelvane.
  EXPECT_EQ(tokens::TokenMessageNumber(TTokenMessage::ChangePinCaption), 201);
  // Restores the default table so later tests see this program's texts.
  foundation::SetDefaultMessages();
}

}  // namespace
