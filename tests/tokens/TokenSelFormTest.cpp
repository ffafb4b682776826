// The token selection and token details dialogs, driven offscreen.
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/tokens/TestBackends.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/TokenDet.h"
#include "tokens/gui/TokenEditorPKCS11.h"
#include "tokens/gui/TokenSel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace tokens;
using pswtest::Find;
using testsupport::ClickButton;
using testsupport::ScriptedMessageBoxes;
using testsupport::WhenModalAppears;

// Fills a fixed-width PKCS#11 text field as a token reports it: padded with blanks and not
// NUL-terminated. Text longer than N is cut at N bytes, so a multi-byte character can be split at
// the end of the field.
template <size_t N>
void Pad(unsigned char (&field)[N], const std::string& text) {
  // Blanks go in first so that every byte after the text is a space. The dialogs are expected to
  // trim these, so "  SN 2  " shows as "SN 2".
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Builds one selection row whose slot and token data are fixed except for the label, serial,
// public memory and mechanism list. The fixed values are the ones the details view in
// ViewListsTheEighteenPropertiesAndEveryMechanism is checked against.
TTokenSelRow MakeRow(const std::string& label, const std::string& serial, CK_ULONG freeMem,
                     CK_ULONG totalMem, std::vector<CK_MECHANISM_TYPE> mechanisms = {}) {
  TTokenSelRow row;
  row.slotId = 7;
  Pad(row.slotInfo.slotDescription, "Slot of a test");
  Pad(row.slotInfo.manufacturerID, "Slot maker");
  row.slotInfo.flags = CKF_TOKEN_PRESENT;
  row.slotInfo.hardwareVersion = {2, 6};
  row.slotInfo.firmwareVersion = {3, 14};
  Pad(row.tokenInfo.label, label);
  Pad(row.tokenInfo.manufacturerID, "Token maker");
  Pad(row.tokenInfo.model, "Model X");
  Pad(row.tokenInfo.serialNumber, serial);
  row.tokenInfo.ulMaxPinLen = 255;
  row.tokenInfo.ulMinPinLen = 4;
  row.tokenInfo.ulFreePublicMemory = freeMem;
  row.tokenInfo.ulTotalPublicMemory = totalMem;
  // Free private memory is CK_UNAVAILABLE_INFORMATION and shows as "?". Total private memory is
  // 2^32, so it must print as "4,294,967,296" and not as a 32-bit wraparound.
  row.tokenInfo.ulTotalPrivateMemory = 4294967296ULL;  // past 32 bits
  row.tokenInfo.ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
  row.tokenInfo.hardwareVersion = {1, 0};
  row.tokenInfo.firmwareVersion = {10, 255};
  // The time field is 16 bytes with no terminator, so exactly 16 bytes are copied; the details
  // list shows them verbatim.
  std::memcpy(row.tokenInfo.utcTime, "2026121216414200", 16);
  row.mechanisms = std::move(mechanisms);
  return row;
}

// Collects the text of one column for every top-level row, in list order, for comparison with a
// whole expected vector.
std::vector<std::string> Column(QTreeWidget* list, int column) {
  std::vector<std::string> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    out.push_back(list->topLevelItem(i)->text(column).toStdString());
  return out;
}

bool Enabled(QWidget* form, const char* name) { return Find<QPushButton>(form, name)->isEnabled(); }

class TokenSelForm : public ::testing::Test {
 protected:
  // Each test starts from the default message texts, because MessageFiftyTwoFormsTheMemoryColumn
  // replaces message 52.
  void SetUp() override { foundation::SetDefaultMessages(); }
};

// With no rows there is nothing to choose, view or edit, so only Cancel and the refresh button
// stay usable.
TEST_F(TokenSelForm, NoRowsLeavesOkViewAndEditDisabled) {
  TTokenSelForm form(nullptr);
  form.ClearSlots();
  int result = -1;
  // The callback runs once the dialog is modal. It closes the dialog itself so that
  // ShowTokenSelForm can return.
  WhenModalAppears([&](QWidget* w) {
    EXPECT_EQ(Find<QTreeWidget>(w, "ListView")->topLevelItemCount(), 0);
    EXPECT_FALSE(Enabled(w, "bOK"));
    EXPECT_FALSE(Enabled(w, "bView"));
    EXPECT_FALSE(Enabled(w, "bEdit"));
    EXPECT_TRUE(Enabled(w, "bCancel"));
    EXPECT_TRUE(Enabled(w, "biKeyRefresh"));
    ClickButton(w, "bCancel");
  });
  result = ShowTokenSelForm(form);
  EXPECT_EQ(result, kTokenSelCancel);
  // After a cancel on an empty list, SelectedRow reports -1.
  EXPECT_EQ(form.SelectedRow(), -1);
}

TEST_F(TokenSelForm, RowsShowLabelMemoryAndSerial) {
  TTokenSelForm form(nullptr);
  form.setWindowTitle("Choose Test Token");
  form.SetPrompt("Pick one");
  // "Ä" (2 bytes) at bytes 31-32 of the label field: the field holds half of it.
  const std::string cutLabel = std::string(30, 'x') + "\xC3\x84";
  // The label holds multi-byte UTF-8 characters, which the name column must show decoded and
  // intact.
  ASSERT_TRUE(form.AddSlot(MakeRow("Tëst tokén", "00ab12", 1000, 32768)));
  // A label with blanks on both sides and a serial padded with spaces: both columns are expected
  // trimmed. Unavailable free and total memory each print "?".
  ASSERT_TRUE(form.AddSlot(MakeRow(" \xE6\x97\xA5\xE6\x9C\xAC ", "  SN 2  ", CK_UNAVAILABLE_INFORMATION,
                                   CK_UNAVAILABLE_INFORMATION)));
  // Total memory 3 * 4294967296 = 12,884,901,888, formatted with separators and no truncation.
  TTokenSelRow cut = MakeRow("", "3", 0, 4294967296ULL * 3);
  // Fills all 32 label bytes with 31 'y' followed by the lead byte of a two-byte sequence. The
  // incomplete trailing byte is dropped, so the name shows 31 'y'.
  std::memcpy(cut.tokenInfo.label, std::string(31, 'y').append("\xC3").data(), 32);
  ASSERT_TRUE(form.AddSlot(cut));
  EXPECT_EQ(form.Count(), 3);
  WhenModalAppears([&](QWidget* w) {
    auto* list = Find<QTreeWidget>(w, "ListView");
    EXPECT_EQ(w->windowTitle(), "Choose Test Token");
    EXPECT_EQ(Find<QLabel>(w, "lDisplayString")->text(), "Pick one");
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Tëst tokén", "日本", std::string(31, 'y')}));
    // The memory column is "free of total" with thousands separators: 1000 and 32768 give "1,000
    // of 32,768".
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"1,000 of 32,768", "? of ?",
                                                         "0 of 12,884,901,888"}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"00ab12", "SN 2", "3"}));
    // The first row is selected: OK, View and Edit are offered.
    EXPECT_EQ(form.SelectedRow(), 0);
    EXPECT_TRUE(Enabled(w, "bOK"));
    EXPECT_TRUE(Enabled(w, "bView"));
    EXPECT_TRUE(Enabled(w, "bEdit"));
    // Clearing the selection disables OK, View and Edit again. Selecting the third row re-enables
    // them.
    list->clearSelection();
    EXPECT_FALSE(Enabled(w, "bOK"));
    EXPECT_FALSE(Enabled(w, "bView"));
    EXPECT_FALSE(Enabled(w, "bEdit"));
    list->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(Enabled(w, "bOK"));
    ClickButton(w, "bOK");
  });
  // OK closes with kTokenSelOK, and SelectedRow keeps the row chosen last (index 2) after the
  // dialog is gone.
  EXPECT_EQ(ShowTokenSelForm(form), kTokenSelOK);
  EXPECT_EQ(form.SelectedRow(), 2);
}

TEST_F(TokenSelForm, MessageFiftyTwoFormsTheMemoryColumn) {
  // Message 52 is the format of the memory column. Its %d slots receive the already formatted
  // texts ("1,234,567", "?"), not raw integers.
  foundation::SetMsgText(52, "%d / %d frei");
  CK_TOKEN_INFO info{};
  info.ulFreePublicMemory = 1234567;
  info.ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
  EXPECT_EQ(MemoryColumnText(info).toStdString(), "1,234,567 / ? frei");
  // Puts the defaults back so that no later code in the process sees the replaced text.
  foundation::SetDefaultMessages();
}

// Each button closes the dialog with its own modal result. A fresh form with one row is used per
// case, so that OK and Edit have a selection.
TEST_F(TokenSelForm, ButtonsGiveTheirModalResults) {
  struct Case {
    const char* button;
    int result;
  };
  const Case cases[] = {{"bOK", kTokenSelOK},       {"bCancel", kTokenSelCancel},
                        {"bEdit", kTokenSelEdit},   {"biKeyRefresh", kTokenSelRefresh}};
  for (const Case& c : cases) {
    TTokenSelForm form(nullptr);
    form.AddSlot(MakeRow("one", "1", 1, 2));
    WhenModalAppears([&](QWidget* w) { ClickButton(w, c.button); });
    EXPECT_EQ(ShowTokenSelForm(form), c.result) << c.button;
  }
  // A double click on a row is OK; Esc is Cancel.
  {
    TTokenSelForm form(nullptr);
    form.AddSlot(MakeRow("one", "1", 1, 2));
    WhenModalAppears([&](QWidget* w) {
      auto* list = Find<QTreeWidget>(w, "ListView");
      // Emitting the signal directly on row 0 stands in for a user double click.
      emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    });
    EXPECT_EQ(ShowTokenSelForm(form), kTokenSelOK);
  }
  {
    TTokenSelForm form(nullptr);
    // Escape on a form with no rows still ends with Cancel.
    WhenModalAppears([&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(ShowTokenSelForm(form), kTokenSelCancel);
  }
  // Without a row a double click does nothing: the dialog stays until Cancel.
  {
    TTokenSelForm form(nullptr);
    WhenModalAppears([&](QWidget* w) {
      auto* list = Find<QTreeWidget>(w, "ListView");
      // A double click that reports no item must be ignored, so the dialog is still visible when
      // the callback reaches Cancel.
      emit list->itemDoubleClicked(nullptr, 0);
      EXPECT_TRUE(w->isVisible());
      ClickButton(w, "bCancel");
    });
    EXPECT_EQ(ShowTokenSelForm(form), kTokenSelCancel);
  }
}

// Help is not a closing button. RecordingHelp captures each requested help context while it lives.
TEST_F(TokenSelForm, HelpOpensItsContextAndKeepsTheDialog) {
  pswtest::RecordingHelp help;
  TTokenSelForm form(nullptr);
  WhenModalAppears([&](QWidget* w) {
    ClickButton(w, "bHelp");
    EXPECT_TRUE(w->isVisible());
    ClickButton(w, "bCancel");
  });
  ShowTokenSelForm(form);
  // Exactly one help request was made, for context 1004.
  EXPECT_EQ(help.contexts, std::vector<int>{1004});
}

// View opens a second modal dialog for the selected row. It lists seventeen property rows, a
// heading row, and then one row per mechanism in the row's own order, duplicates included.
TEST_F(TokenSelForm, ViewListsTheEighteenPropertiesAndEveryMechanism) {
  TTokenSelForm form(nullptr);
  form.AddSlot(MakeRow("first", "1111", 1, 2, {CKM_RSA_PKCS}));
  form.AddSlot(MakeRow("Tëst", "0123456789abcdef", 1000, 32768,
                       {CKM_RSA_PKCS_KEY_PAIR_GEN, 0x1050, CKM_DES3_CBC, CKM_VENDOR_DEFINED, 0x1050}));
  std::vector<std::pair<std::string, std::string>> rows;
  WhenModalAppears([&](QWidget* w) {
    // Row 1 becomes the only selected row, so the details describe the second token.
    Find<QTreeWidget>(w, "ListView")->topLevelItem(1)->setSelected(true);
    Find<QTreeWidget>(w, "ListView")->topLevelItem(0)->setSelected(false);
    // Registered before View is clicked, so it handles the details dialog that View opens modally
    // inside this callback.
    WhenModalAppears([&](QWidget* details) {
      EXPECT_EQ(details->objectName(), "TokenDetailsForm");
      EXPECT_EQ(details->windowTitle(), "Token Details");
      auto* lv = Find<QTreeWidget>(details, "lv");
      for (int i = 0; i < lv->topLevelItemCount(); ++i)
        rows.emplace_back(lv->topLevelItem(i)->text(0).toStdString(),
                          lv->topLevelItem(i)->text(1).toStdString());
      ClickButton(details, "bOK");
    });
    ClickButton(w, "bView");
    // Back in the selection dialog, which stays open.
    EXPECT_TRUE(w->isVisible());
    ClickButton(w, "bCancel");
  });
  ShowTokenSelForm(form);
  // Mechanism names drop the CKM_ prefix. An unnamed code such as 0x1050 shows as "CKM_" and its
  // hex right-aligned in 8 characters. Versions print as decimal major.minor ("10.255"), and
  // memory values print with separators.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Description of the slot", "Slot of a test"},
      {"ID of the slot manufacturer", "Slot maker"},
      {"Version of the slot's hardware", "2.6"},
      {"Version of the slot's firmware", "3.14"},
      {"Application-defined label of the token", "Tëst"},
      {"ID of the token manufacturer", "Token maker"},
      {"Model of the token", "Model X"},
      {"Serial number of the token", "0123456789abcdef"},
      {"Maximum length of the PIN", "255"},
      {"Minimum length in bytes of the PIN", "4"},
      {"Total memory for public objects", "32,768"},
      {"Free memory for public objects", "1,000"},
      {"Total memory for private objects", "4,294,967,296"},
      {"Free memory for private objects", "?"},
      {"Version of the token's hardware", "1.0"},
      {"Version of the token's firmware", "10.255"},
      {"Current token's time", "2026121216414200"},
      {"Available Mechanisms:", ""},
      {"", "RSA_PKCS_KEY_PAIR_GEN"},
      {"", "CKM_    1050"},
      {"", "DES3_CBC"},
      {"", "VENDOR_DEFINED"},
      {"", "CKM_    1050"},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(TokenSelForm, TakesAtMostTwoHundredFiftySixRows) {
  TTokenSelForm form(nullptr);
  // Fills the form to kMaxTokenSelRows rows, each accepted. The next AddSlot returns false and
  // leaves Count unchanged, and ClearSlots brings it back to 0.
  for (int i = 0; i < kMaxTokenSelRows; ++i) ASSERT_TRUE(form.AddSlot(MakeRow("t", std::to_string(i), 0, 0)));
  EXPECT_FALSE(form.AddSlot(MakeRow("one too many", "x", 0, 0)));
  EXPECT_EQ(form.Count(), kMaxTokenSelRows);
  form.ClearSlots();
  EXPECT_EQ(form.Count(), 0);
}

TEST_F(TokenSelForm, TheLanguageFileTranslatesTheForms) {
  using lngfile::Component;
  using lngfile::Form;
  // ScopedGerman installs language entries for its lifetime. In each caption list the first string
  // is empty and the captions follow; for the list view the second caption lands on header column
  // 1.
  pswtest::ScopedGerman german(
      {Form("TokenSelForm", "Token w\xE4hlen",
            {Component("bView", 3, {"", "Anzeigen"}), Component("ListView", 12, {"", "Name", "Speicher"})}),
       Form("TokenDetailsForm", "Token-Details", {Component("bOK", 3, {"", "&Gut"})}),
       Form("TokenEditorPKCS11Form", "Token bearbeiten",
            {Component("lSerialNo", 1, {"", "Seriennummer"}), Component("bClose", 3, {"", "Schlie\xDF" "en"})})},
      {});
  TTokenSelForm form(nullptr);
  // The language strings are single-byte (\xE4, \xDF), yet the widgets show the expected Unicode
  // text. So the entries are read in a single-byte encoding and not as UTF-8.
  EXPECT_EQ(form.windowTitle().toStdString(), "Token wählen");
  EXPECT_EQ(Find<QPushButton>(&form, "bView")->text(), "Anzeigen");
  EXPECT_EQ(Find<QTreeWidget>(&form, "ListView")->headerItem()->text(1), "Speicher");
  // Details and editor forms take their captions from the same language data when they are
  // constructed.
  TTokenDetailsForm details(nullptr);
  EXPECT_EQ(details.windowTitle(), "Token-Details");
  EXPECT_EQ(Find<QPushButton>(&details, "bOK")->text(), "&Gut");
  TTokenEditorPKCS11Form editor(nullptr);
  EXPECT_EQ(editor.windowTitle(), "Token bearbeiten");
  EXPECT_EQ(Find<QLabel>(&editor, "lSerialNo")->text(), "Seriennummer");
  EXPECT_EQ(Find<QPushButton>(&editor, "bClose")->text(), QString::fromUtf8("Schließen"));
}

TEST_F(TokenSelForm, ABrokenLanguageEntryOfTheDetailsIsAnErrorBoxNotACrash) {
  using lngfile::Component;
  using lngfile::Form;
  // A caption entry without its caption string.
  pswtest::ScopedGerman german({Form("TokenDetailsForm", "Token-Details", {Component("bOK", 3, {""})})}, {});
  ScriptedMessageBoxes boxes;
  TTokenSelForm form(nullptr);
  form.AddSlot(MakeRow("one", "1", 1, 2));
  WhenModalAppears([&](QWidget* w) {
    // The broken entry surfaces when View builds the details dialog. It becomes a message box, and
    // the selection dialog stays open and still answers Cancel.
    ClickButton(w, "bView");
    EXPECT_TRUE(w->isVisible());
    ClickButton(w, "bCancel");
  });
  EXPECT_EQ(ShowTokenSelForm(form), kTokenSelCancel);
  // Exactly one box was shown, and its text names the language entry as the problem.
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_TRUE(boxes.OnlyText().contains("language entry")) << boxes.OnlyText().toStdString();
}

// A back-end whose label read throws, as one whose library fails does.
class TThrowingLabelAPI final : public tokenstest::TTestTokenAPI {
 public:
  // A test back-end that reports itself as PKCS#11 but throws on every label read.
  TThrowingLabelAPI() : TTestTokenAPI(kTokenTypePKCS11) {}
  void GetTokenLabel(const AnsiString&, WideString&) override {
    // Thrown as TUnicodeException, so the handler must show this text as the message.
    throw foundation::TUnicodeException(AnsiString("The token went away."));
  }
};

// Factory for the table below, so that CreateTokenAPI installs the throwing back-end as the
// current one.
std::unique_ptr<TAbstractTokenAPI> NewThrowingLabelAPI() { return std::make_unique<TThrowingLabelAPI>(); }

// The editor reads the token's label when it is first shown: a failure there is an
// error box over the editor, which stays open with the serial number; nothing leaves
// the show event.
TEST_F(TokenSelForm, AFailingLabelReadWhenTheEditorOpensIsAnErrorBox) {
  const TTokenAPIFactoryEntry kinds[] = {{kTokenTypePKCS11, &NewThrowingLabelAPI}};
  // The editor talks to whatever back-end is current, so this one must be in place before the
  // editor is shown.
  ASSERT_TRUE(CreateTokenAPI(kTokenTypePKCS11, kinds));
  ScriptedMessageBoxes boxes;
  {
    TTokenEditorPKCS11Form editor(nullptr);
    editor.SetSerial("1234");
    // Showing the editor triggers the label read; the exception must be caught inside the show
    // handling.
    EXPECT_NO_THROW(editor.show());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(boxes.OnlyText(), "The token went away.");
    // Handled by the editor itself (owned by it), not by the application's last resort.
    ASSERT_EQ(boxes.Count(), 1u);
    // The box is parented to the editor, which shows that the editor caught the failure itself.
    EXPECT_EQ(boxes.Shown()[0].owner, &editor);
    EXPECT_EQ(Find<QLineEdit>(&editor, "eSerialNo")->text(), "1234");
  }
  // kTokenTypeNone frees the current back-end, so the throwing one does not leak into later tests.
  CreateTokenAPI(kTokenTypeNone, kinds);
}

}  // namespace
