// The main window with both token kinds installed, SoftHSM2 for the PKCS#11 kind and
// the simulated iKey library: the answers of Browse's dialogs for either kind, the
// fixture that browses to a simulated device, and helpers that put IDs on it as the
// iKey routines or simtoken write them.
#pragma once

#include "tests/kelvane/MainWindowTestSupport.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tokens/IKeyTestSupport.h"
#include "tests/tokens/SoftHsm.h"
#include "tokens/Crc16.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyIdDirs.h"
#include "tokens/IKeyUtil.h"
#include "tokens/TokenTypes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mainwindowtest {

// The texts of the iKey codes the tests meet, and of the SO PIN prompt.
inline const std::string kHardwareError =
    "Internal hardware error. Should not occur; try again, clear the token contents and "
    "reinstall the token. The token may be defective.";
inline const std::string kDisconnected =
    "The token has been disconnected. The token is undetectable through the USB port.";
inline const std::string kInvalidResponse =
    "Invalid response received from the token. Should not occur. Try again, reload the "
    "driver, and reboot the OS.";
inline const std::string kSoPinTitle = "Please enter current Token Security Officer PIN";

// A device's security line, as simtoken shows it, with no PIN verified.
inline constexpr char kNothingVerified[] = "security      user not verified, SO not verified";

// The PIN prompts answered with the PIN they ask for: the user PIN 1234 or the SO PIN
// "officer". Each prompt's title is kept.
struct PinsByTitle final : foundation::IEnterPasswordDlgRunner {
  int Run(foundation::TEnterPasswordParams& params) override {
    const std::string title = foundation::ToQString(params.title).toStdString();
    titles.push_back(title);
    params.password->Assign(title == kSoPinTitle ? "officer" : "1234");
    return foundation::kPswResultOK;
  }
  long SoPrompts() const { return std::count(titles.begin(), titles.end(), kSoPinTitle); }
  std::vector<std::string> titles;
  foundation::ScopedEnterPasswordDlgRunner scope{*this};
};

// The texts of the boxes shown, in order.
inline std::vector<std::string> BoxTexts(const testsupport::ScriptedMessageBoxes& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes.Shown()) texts.push_back(foundation::ToQString(box.text).toStdString());
  return texts;
}

// The two token kinds of the fixture below: SoftHSM2's PKCS#11 tokens and the simulated
// iKey devices.
enum class Kind { Pkcs11, IKey };

// Answers, while it lives, the dialogs of Browse and of reading an ID: the token kind
// chooser with the kind, a token selection with the row of the serial number.
class TokenDialogAnswers {
 public:
  TokenDialogAnswers(Kind kind, std::string serial) : kind_(kind), serial_(std::move(serial)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(5);
  }

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* list = modal != nullptr ? modal->findChild<QTreeWidget*>("ListView") : nullptr;
    auto* ok = modal != nullptr ? modal->findChild<QPushButton*>("bOK") : nullptr;
    if (list == nullptr || ok == nullptr) return;
    if (modal->objectName() == "TokenTypeChoice") {
      list->setCurrentItem(list->topLevelItem(kind_ == Kind::Pkcs11 ? 0 : 1));
    } else {
      for (int r = 0; r < list->topLevelItemCount(); ++r)
        for (int c = 0; c < list->columnCount(); ++c)
          if (list->topLevelItem(r)->text(c) == QString::fromStdString(serial_))
            list->setCurrentItem(list->topLevelItem(r));
    }
    // The iKey selection enables OK once its list is filled and its buttons follow the
    // row: until then the next tick tries again.
    if (ok->isEnabled() && list->currentItem() != nullptr) ok->click();
  }

  Kind kind_;
  std::string serial_;
  QTimer timer_;
};

class MainWindowIKey : public MainWindowTokenFixture {
 protected:
  // The directory names on the device as simtoken shows them.
  std::string Show() { return sim_.Show(serial_); }
  bool OnDevice(const std::string& name) {
    return Show().find("\"" + tokens::MakeTokenObjectLabel(name) + "\"") != std::string::npos;
  }

  // Refreshes with these fault rules in force; they are cleared once it has run.
  void RefreshWithFaults(const std::string& rules) {
    sim_.SetFaults(rules);
    Find<QPushButton>("biKeyRefresh")->click();
    WaitForRefresh();
    sim_.SetFaults("");
  }
  // The token shown as not read: "<Error>" as its name and no list.
  void ExpectShownAsNotRead() {
    EXPECT_FALSE(form_->TokenReady());
    EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "<Error>");
    EXPECT_FALSE(Shown("lvIKEY"));
  }

  // The iKey selection dialog answered with the row of this device.
  static void PickDevice(QWidget* selection, const std::string& serial) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return selection->findChild<QPushButton*>("bCancel")->isEnabled(); }, 5000));
    auto* rows = selection->findChild<QTreeWidget*>("ListView");
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
      if (rows->topLevelItem(i)->text(2) == QString::fromStdString(serial))
        rows->setCurrentItem(rows->topLevelItem(i));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return selection->findChild<QPushButton*>("bOK")->isEnabled(); }, 5000));
    testsupport::ClickButton(selection, "bOK");
  }

  // Browse to this device (the chooser, when it asks, answered with the iKey kind);
  // the refresh that follows has listed it.
  void BrowseTo(const std::string& serial) {
    serial_ = serial;
    testsupport::WhenModalAppears([serial](QWidget* dialog) {
      if (dialog->objectName() != "TokenTypeChoice") return PickDevice(dialog, serial);
      auto* list = dialog->findChild<QTreeWidget*>("ListView");
      list->setCurrentItem(list->topLevelItem(1));
      testsupport::WhenModalAppears([serial](QWidget* selection) { PickDevice(selection, serial); });
      testsupport::ClickButton(dialog, "bOK");
    });
    Find<QPushButton>("biKeyBrowse")->click();
    WaitForRefresh();
    ASSERT_EQ(form_->SerialNumber(), serial);
    ASSERT_TRUE(form_->TokenReady());
  }

  // Runs an ID operation of the iKey routines themselves on the device, again after
  // each stop for the user PIN (1234), until it ends; it must succeed.
  using TIdOperation = std::function<void(const tokens::TIKeySerial&, uint32_t&, int32_t&)>;
  static void WithUserPin(const std::string& serial, const TIdOperation& run) {
    tokens::TIKeySerial bytes{};
    ASSERT_TRUE(tokens::IKeySerialFromText(serial, bytes));
    uint32_t context = 0;
    int32_t status = 0;
    for (int pass = 0; pass < 3; ++pass) {
      run(bytes, context, status);
      if (status != tokens::kIKeyUserPinNeeded) break;
      tokens::VerifyUserPin("1234", context, status);
      ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(status, 0);
    ASSERT_EQ(context, 0u) << "the operation did not end";
  }

  // Writes an ID on the device with the iKey routines themselves.
  static void WriteIdOn(const std::string& serial, const std::string& name,
                        const std::string& keyData, const std::string& description) {
    const AnsiString label = tokens::MakeTokenObjectLabel(name);
    WithUserPin(serial, [&](const tokens::TIKeySerial& bytes, uint32_t& context, int32_t& status) {
      tokens::IKeyWriteIdDir(label, reinterpret_cast<const uint8_t*>(keyData.data()),
                             static_cast<int>(keyData.size()),
                             reinterpret_cast<const uint8_t*>(description.data()),
                             static_cast<int>(description.size()), bytes, context, status);
    });
  }

  // Removes the ID of this name from the device with the iKey routines themselves.
  static void RemoveIdFrom(const std::string& serial, const std::string& name) {
    const AnsiString label = tokens::MakeTokenObjectLabel(name);
    WithUserPin(serial, [&](const tokens::TIKeySerial& bytes, uint32_t& context, int32_t& status) {
      bool refused = false;
      tokens::IKeyDeleteIdDir(label, bytes, [](const foundation::TSecureBytes&) { return true; }, context, status,
                              refused);
    });
  }

  // An ID whose key file reports a size no ID file has (the device is given the memory
  // for it): listed, its key unreadable.
  void PutUnreadableId(const std::string& name) {
    const std::string label = tokens::MakeTokenObjectLabel(name);
    const uint32_t size = tokens::kMaxIKeyIdFileSize + 1;
    sim_.SimToken({"set", serial_, "--memory", "400000"});
    sim_.Mkdir(serial_, label, size + 128);
    sim_.Put(serial_, label, 0, Ia5(name));
    sim_.Put(serial_, label, 1, KeyData(kKeyBob),
             {"--size", std::to_string(size), "--access", "1"});
  }

  static std::string Ia5(const std::string& text) {
    return std::string(1, '\x16') + static_cast<char>(text.size()) + text;
  }

  pkcs11test::TSoftHsm hsm_;
  testsupport::ScopedIKeySimulator sim_;
  std::string serial_;
};

}  // namespace mainwindowtest
