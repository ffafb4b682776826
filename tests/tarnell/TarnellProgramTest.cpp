// The Tarnell program's main window driven offscreen through the token layer's
// calling sequence (choose the kind, select a token, show its serial and label,
// change its PIN, open its editor) with each kind: SoftHSM2 as eToken and as Avtor at
// once, the simulated iKey and Crystal-1 libraries.
#include "foundation/Messages.h"
#include "tarnell/TarnellForm.h"
#include "tarnell/TarnellTokenTypes.h"
#include "tests/support/Crystal1Simulator.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tarnell/AvtorTestSupport.h"
#include "tokens/TokenTypes.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ScriptedMessageBoxes;
using testsupport::WhenModalAppears;
using namespace tokens;

// Picks the kind the test wants among those offered.
struct TPickKind final : ITokenTypeChooser {
  int wanted = kTokenTypeNone;
  std::vector<int> offered;
  bool Choose(QWidget*, const TInstalledTokenTypes& types, int& typeId) override {
    offered.clear();
    for (const auto& t : types) offered.push_back(t.typeId);
    for (const auto& t : types)
      if (t.typeId == wanted) {
        typeId = wanted;
        return true;
      }
    return false;
  }
  ScopedTokenTypeChooser scope{*this};
};

// Points the overrides of these library variables at a missing file.
struct TNotInstalled {
  TNotInstalled(const testsupport::TempDir& dir, std::vector<const char*> variables) {
    for (const char* v : variables) env.push_back(std::make_unique<testsupport::ScopedEnv>(v, (dir / "none.so").c_str()));
  }
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
};

class TarnellProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::SetDefaultMessages();
    form = std::make_unique<tarnell::TTarnellForm>();
    form->show();
  }
  void TearDown() override {
    form.reset();
    tarnell::CreateTokenAPI(kTokenTypeNone);
  }

  QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(QLatin1String(name)); }
  std::string Shown(const char* name) { return form->findChild<QLabel*>(QLatin1String(name))->text().toStdString(); }
  bool Enabled(const char* name) { return Button(name)->isEnabled(); }
  void Choose(int kind) {
    chooser.wanted = kind;
    Button("bChooseKind")->click();
  }
  void Select(const std::string& row) {
    WhenModalAppears([row](QWidget* w) { avtortest::ChooseRow(w, row); });
    Button("bSelectToken")->click();
  }
  // Opens the editor and closes it; answers the object name of the window shown.
  std::string OpenEditor() {
    std::string shown;
    WhenModalAppears([&](QWidget* w) {
      shown = w->objectName().toStdString();
      static_cast<QDialog*>(w)->reject();
    });
    Button("bTokenEditor")->click();
    return shown;
  }
  void ChangePin(const std::string& oldPin, const std::string& newPin) {
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {oldPin, newPin};
    Button("bChangePin")->click();
  }

  TPickKind chooser;
  std::unique_ptr<tarnell::TTarnellForm> form;
};

TEST_F(TarnellProgram, SoftHsmAsEtokenAndAsAvtor) {
  avtortest::TAvtorHsm hsm;
  TNotInstalled others(hsm.Dir(), {"ORVISTO_LIB_EKEYCR1_DLL", "ORVISTO_LIB_EKEYC1D_DLL", "ORVISTO_LIB_IKEYAPI_DLL"});
  const std::string serial = hsm.InitToken("both kinds", "87654321", "1111");
  const auto logsIn = [&](const std::string& pin) {
    int status = -1;
    hsm.Tool("--token-label 'both kinds' --login --pin " + pkcs11test::Quote(pin) + " -O", &status);
    return status == 0;
  };
  EXPECT_TRUE(Enabled("bChooseKind"));
  EXPECT_FALSE(Enabled("bSelectToken") || Enabled("bChangePin") || Enabled("bTokenEditor"));

  const struct Step {
    int kind;
    const char* name;
    std::string oldPin, newPin;
    bool editor;
  } steps[] = {{kTokenTypeAvtor, "Avtor Passive Token", "1111", "2222", false},
               {kTokenTypePKCS11, "Aladdin eToken Pro", "2222", "3333", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ScriptedMessageBoxes boxes;
    Choose(s.kind);
    EXPECT_EQ(chooser.offered, (std::vector<int>{kTokenTypeAvtor, kTokenTypePKCS11}));
    EXPECT_EQ(Shown("lKind"), s.name);
    EXPECT_EQ(Shown("lSerial"), "");
    EXPECT_TRUE(Enabled("bSelectToken"));
    EXPECT_FALSE(Enabled("bChangePin"));

    Select(serial);
    EXPECT_EQ(Shown("lSerial"), serial);
    EXPECT_EQ(Shown("lLabel"), "both kinds");
    EXPECT_TRUE(Enabled("bChangePin"));
    EXPECT_EQ(Enabled("bTokenEditor"), s.editor);

    ChangePin(s.oldPin, s.newPin);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(logsIn(s.newPin));
    EXPECT_FALSE(logsIn(s.oldPin));

    ChangePin("wrong", "4444");  // one box, and the window shows the error
    EXPECT_EQ(boxes.OnlyText(), "The specified PIN is incorrect.");
    EXPECT_EQ(Shown("lError"), "The specified PIN is incorrect.");
    if (s.editor) {
      EXPECT_EQ(OpenEditor(), "TokenEditorPKCS11Form");
    }
  }

  {  // Cancelling the choice changes nothing and says nothing.
    ScriptedMessageBoxes boxes;
    Choose(kTokenTypeNone);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Shown("lKind"), "Aladdin eToken Pro");
    EXPECT_EQ(Shown("lSerial"), serial);
  }
  {  // No driver at all: the message in a box; the back-end stays.
    TNotInstalled none(hsm.Dir(), {"ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL"});
    ScriptedMessageBoxes boxes;
    Choose(kTokenTypePKCS11);
    EXPECT_EQ(boxes.OnlyText(), "Please install the token drivers.");
    EXPECT_EQ(Shown("lKind"), "Aladdin eToken Pro");
  }
}

TEST_F(TarnellProgram, TheIKeySimulator) {
  testsupport::ScopedIKeySimulator ikey;
  TNotInstalled others(testsupport::TempDir(), {"ORVISTO_LIB_EKEYCR1_DLL", "ORVISTO_LIB_EKEYC1D_DLL",
                                               "ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL"});
  const std::string serial = ikey.Create({"--name", "Tarnell's iKey"});
  ScriptedMessageBoxes boxes;
  Choose(kTokenTypeIKey1000);
  EXPECT_TRUE(chooser.offered.empty());  // the only kind: no choice
  EXPECT_EQ(Shown("lKind"), "Rainbow iKey1000");
  Select(serial);
  EXPECT_EQ(Shown("lSerial"), serial);
  EXPECT_EQ(Shown("lLabel"), "Tarnell's iKey");
  EXPECT_TRUE(Enabled("bChangePin"));
  EXPECT_TRUE(Enabled("bTokenEditor"));
  EXPECT_FALSE(OpenEditor().empty());
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(TarnellProgram, TheCrystal1Simulators) {
  for (const auto& [kind, sim, name] : {std::tuple{kTokenTypeCrystal1B, "crystal1b", "Crystal-1B Token"},
                                        std::tuple{kTokenTypeCrystal1D, "crystal1d", "Crystal-1D Token"}}) {
    SCOPED_TRACE(name);
    testsupport::ScopedCrystal1Simulator crystal(sim);
    TNotInstalled others(testsupport::TempDir(),
                         {"ORVISTO_LIB_CRYPTOKIDLL_DLL", "ORVISTO_LIB_ETPKCS11_DLL", "ORVISTO_LIB_IKEYAPI_DLL"});
    const std::string serial = crystal.Create();
    ScriptedMessageBoxes boxes;
    Choose(kind);
    EXPECT_EQ(chooser.offered, (std::vector<int>{kTokenTypeCrystal1B, kTokenTypeCrystal1D}));
    EXPECT_EQ(Shown("lKind"), name);
    Select(serial);
    EXPECT_EQ(Shown("lSerial"), serial);
    EXPECT_TRUE(Enabled("bTokenEditor"));
    EXPECT_FALSE(OpenEditor().empty());
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

}  // namespace
