// Kelvane's main window on a software token: the fixture that makes a SoftHSM2
// installation (straight, or through the pass-through test module that counts the
// calls and pulls tokens) with a token, browses to it, and reads and writes the
// token's objects with pkcs11-tool, for the test files beside it.
#pragma once

#include "tests/kelvane/MainWindowTestSupport.h"
#include "tests/tokens/SoftHsm.h"
#include "tokens/Crc16.h"
#include "tokens/TokenTypes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <openssl/pkcs12.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace mainwindowtest {

inline const std::string kUserPin = "1234";

// Closes every modal dialog that appears while the object lives (the back-end's own
// selection dialog, when it asks which token to use), and counts them.
class ModalCanceller {
 public:
  ModalCanceller() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
        ++closed;
        modal->close();
      }
    });
    timer_.start();
  }
  int closed = 0;

 private:
  QTimer timer_;
};

class MainWindowToken : public MainWindowTokenFixture {
 protected:
  // Makes the SoftHSM2 installation (through: the pass-through module in front) and
  // one token; the store holds ann_lee.
  void StartWithToken(bool through = false,
                      const std::string& storeBags = storefile::KeyBag(kKeyAnn, "ann_lee", "Sales office")) {
    hsm_ = std::make_unique<pkcs11test::TSoftHsm>(through);
    serial_ = hsm_->InitToken("Road token", "87654321", kUserPin);
    ASSERT_FALSE(serial_.empty());
    Start(StoreOf(storeBags));
  }

  // Browse: the factory finds the PKCS#11 kind alone installed (no chooser) and makes
  // its back-end, the selection dialog shows the token, the user picks it; the
  // refresh that follows asks the user PIN once.
  void Browse() {
    bool selected = false;
    PickTokenWhenAsked(selected);
    AnsweredPasswordPrompt pin(kUserPin);
    Find<QPushButton>("biKeyBrowse")->click();
    WaitForRefresh();
    ASSERT_TRUE(selected) << "the token was not in the selection dialog";
    ASSERT_NE(tokens::CurrentTokenAPI(), nullptr);
    EXPECT_EQ(tokens::CurrentTokenAPI()->GetTokenType(), tokens::kTokenTypePKCS11);
    EXPECT_EQ(form_->SerialNumber(), serial_);
    EXPECT_LE(pin.prompts, 1);
  }

  // The token selection dialog, when it appears, answered with our token.
  void PickTokenWhenAsked(bool& selected) {
    testsupport::WhenModalAppears([&selected, serial = serial_](QWidget* dialog) {
      auto* list = dialog->findChild<QTreeWidget*>("ListView");
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        for (int c = 0; c < list->columnCount(); ++c)
          if (list->topLevelItem(i)->text(c) == QString::fromStdString(serial)) list->setCurrentItem(list->topLevelItem(i));
      selected = list->currentItem() != nullptr;
      testsupport::ClickButton(dialog, selected ? "bOK" : "bCancel");
    });
  }

  // Copy ID to File of the selected token ID: the back-end reads the browsed token and
  // asks no token selection, although SoftHSM2 always shows a second, empty token.
  void CopyToFile(const std::function<void()>& gesture) {
    ModalCanceller dialogs;
    gesture();
    EXPECT_EQ(dialogs.closed, 0) << "a dialog was shown";
  }

  // What pkcs11-tool reads of the data object with this label ("" when none).
  std::string ToolReadObject(const std::string& label) {
    const std::string out = (tmp_ / "object.bin");
    std::remove(out.c_str());
    hsm_->Tool("--token-label 'Road token' --login --pin " + kUserPin + " --read-object --type data --label " +
               pkcs11test::Quote(label) + " --output-file " + pkcs11test::Quote(out));
    return testsupport::FileExists(out) ? testsupport::ReadFile(out) : std::string();
  }

  // pkcs11-tool writes an ID as the back-end stores one: a private data object with
  // the application "Orvisto Dravemont!", the ID's label and its key data.
  void ToolWriteId(const std::string& name, const std::string& keyData, const std::string& token = "Road token") {
    const std::string file = tmp_ / "write.bin";
    testsupport::WriteFile(file, keyData);
    int status = 0;
    const std::string out = hsm_->Tool("--token-label " + pkcs11test::Quote(token) + " --login --pin " + kUserPin +
                                           " --write-object " + pkcs11test::Quote(file) + " --type data --private --label " +
                                           pkcs11test::Quote(tokens::MakeTokenObjectLabel(name)) +
                                           " --application-label 'Orvisto Dravemont!'",
                                       &status);
    ASSERT_EQ(status, 0) << out;
  }

  // The token list's names in name order (the listing keeps the token's order).
  QStringList TokenNames() const {
    QStringList names = Rows(TokenList());
    names.sort();
    return names;
  }

  void Refresh() {
    Find<QPushButton>("biKeyRefresh")->click();
    WaitForRefresh();
  }

  // The enabled state of Copy ID to Token, Copy ID to File and Delete ID, in that
  // order.
  std::array<bool, 3> IdButtons() const {
    return {Enabled("bCopyToIKey"), Enabled("bCopyIdToDisk"), Enabled("bDeleteIdIKEY")};
  }

  // The drag data of the list's selected item, dropped on the other list as a drag
  // from the first would be.
  void DragAndDrop(QTreeWidget* from, QTreeWidget* to) {
    std::unique_ptr<QMimeData> data(static_cast<kelvane::TIdListView*>(from)->DragData());
    ASSERT_NE(data, nullptr);
    const QPoint at = to->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to->viewport(), &move);
    lastDropAccepted_ = move.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to->viewport(), &drop);
  }

  // The labels of the token's data objects as pkcs11-tool lists them.
  std::string ToolListObjects() {
    return hsm_->Tool("--token-label 'Road token' --login --pin " + kUserPin + " --list-objects --type data");
  }

  // The attribute of this NID (commonName, friendlyName) of each keyBag of the store
  // file as OpenSSL's PKCS#12 parser reads it (the plaintext decrypted by OpenSSL): its
  // bytes and ASN.1 type.
  std::vector<std::pair<std::string, int>> StoreStrings(int nid) const {
    std::string plain = StorePlaintext();
    std::vector<std::pair<std::string, int>> names;
    if (plain.empty()) return names;
    plain.resize(plain.size() - static_cast<uint8_t>(plain.back()));  // the padding
    const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
    STACK_OF(PKCS7)* safes = reinterpret_cast<STACK_OF(PKCS7)*>(
        ASN1_item_d2i(nullptr, &p, static_cast<long>(plain.size()), ASN1_ITEM_rptr(PKCS12_AUTHSAFES)));
    EXPECT_NE(safes, nullptr);
    for (int i = 0; safes != nullptr && i < sk_PKCS7_num(safes); ++i) {
      STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(sk_PKCS7_value(safes, i));
      EXPECT_NE(bags, nullptr);
      for (int b = 0; bags != nullptr && b < sk_PKCS12_SAFEBAG_num(bags); ++b) {
        const ASN1_TYPE* name = PKCS12_SAFEBAG_get0_attr(sk_PKCS12_SAFEBAG_value(bags, b), nid);
        if (name == nullptr) continue;
        const ASN1_STRING* text = name->value.asn1_string;
        names.emplace_back(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                       static_cast<size_t>(ASN1_STRING_length(text))),
                           name->type);
      }
      sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    return names;
  }

  std::unique_ptr<pkcs11test::TSoftHsm> hsm_;
  std::string serial_;
  bool lastDropAccepted_ = false;
};

}  // namespace mainwindowtest
