/*
 * Builds and runs the token editor dialog: two labels for the token's serial and name above a grid
 * of action buttons and a Close button. Each action button carries its tag in a property. A click
 * stores that button and ends the dialog with kTokenEditCrystalAction, so the caller reads the
 * chosen action from ClickedTag after the dialog returns. Close, Escape and the window's close
 * button end it with kTokenEditCrystalClose. ShowTokenEditCrystalForm runs the dialog through an
 * installed runner when there is one, and otherwise modally with exec.
 */
#include "tarnell/gui/TokenEditCrystal.h"

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/QtText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnell {
namespace {

const char kTagProperty[] = "Tag";

// The runner installed by ScopedTokenEditCrystalFormRunner, if any; ShowTokenEditCrystalForm uses
// it in place of exec.
platform::TSeam<ITokenEditCrystalFormRunner> gRunner;

struct TButtonSpec {
  const char* name;
  const char* caption;
  int tag;
};

// In the order they are laid out.
constexpr TButtonSpec kButtons[] = {
    {"bChangeUserPIN", "Change PIN", kTagChangeUserPin},
    {"bSelfTest", "Self Test", kTagSelfTest},
    {"bFormat", "Format", kTagFormat},
    {"bDeleteSoftPrivateKeys", "Delete Software Private Keys", kTagDeleteSoftPrivateKeys},
    {"bDeleteHardPrivateKeys", "Delete Hardware  Private Keys", kTagDeleteHardPrivateKeys},
    {"bImportPvtKey", "Import Private Key", kTagImportPvtKey},
    {"bExportPvtKey", "Export Private Key", kTagExportPvtKey},
    {"bFindPrivateKeys", "Find Private Keys", kTagFindPrivateKeys},
    {"bGenrateKeyPair", "Generate Encryption Private Key", kTagGenerateKeyPair},
    {"bEditSboxes", "Edit S-Boxes", kTagEditSboxes},
};

}  // namespace

ScopedTokenEditCrystalFormRunner::ScopedTokenEditCrystalFormRunner(ITokenEditCrystalFormRunner& runner)
    : TScopedReplacement(gRunner, runner) {}

int ShowTokenEditCrystalForm(TTokenEditCrystalForm& form) {
  ITokenEditCrystalFormRunner* runner = gRunner.Get();
  return runner != nullptr ? runner->Run(form) : form.exec();
}

TTokenEditCrystalForm::TTokenEditCrystalForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TokenEditCrystalForm"));
  setWindowTitle(QStringLiteral("Token Editor"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lSN_ = new QLabel(this);
  lSN_->setObjectName(QStringLiteral("lSN"));
  // Plain text keeps the serial and name from being read as rich text markup.
  lSN_->setTextFormat(Qt::PlainText);
  lName_ = new QLabel(this);
  lName_->setObjectName(QStringLiteral("lName"));
  lName_->setTextFormat(Qt::PlainText);

  auto* grid = new QGridLayout;
  int index = 0;
  for (const TButtonSpec& spec : kButtons) {
    auto* button = new QPushButton(QLatin1String(spec.caption), this);
    button->setObjectName(QLatin1String(spec.name));
    button->setProperty(kTagProperty, spec.tag);
    // Without auto-default, the Enter key does not trigger an action button; it goes to Close, the
    // default button.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    // The ten buttons fill two columns of five, top to bottom: index 7 (Find Private Keys) lands
    // at row 2, column 1.
    grid->addWidget(button, index % 5, index / 5);
    ++index;
  }
  auto* bClose = new QPushButton(QStringLiteral("Close"), this);
  bClose->setObjectName(QStringLiteral("bClose"));
  bClose->setDefault(true);
  connect(bClose, &QPushButton::clicked, this, [this] { done(kTokenEditCrystalClose); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lSN_);
  layout->addWidget(lName_);
  layout->addLayout(grid);
  layout->addWidget(bClose, 0, Qt::AlignRight);
  bClose->setFocus();  // Close is the active control at first
}

TTokenEditCrystalForm::~TTokenEditCrystalForm() = default;

void TTokenEditCrystalForm::SetSerialText(const WideString& text) { lSN_->setText(foundation::ToQString(text)); }

void TTokenEditCrystalForm::SetNameText(const WideString& text) { lName_->setText(foundation::ToQString(text)); }

// A null button gives tag 0, so ClickedTag answers 0 when no action button was clicked.
int TTokenEditCrystalForm::TagOf(const QPushButton* button) {
  return button != nullptr ? button->property(kTagProperty).toInt() : 0;
}

int TTokenEditCrystalForm::ClickedTag() const { return TagOf(clickedButton_); }

void TTokenEditCrystalForm::ButtonClick(QPushButton* sender) {
  clickedButton_ = sender;
  done(kTokenEditCrystalAction);
}

// Escape and closing the window end the dialog with the Close code instead of QDialog's Rejected.
void TTokenEditCrystalForm::reject() { done(kTokenEditCrystalClose); }

}  // namespace tarnell
