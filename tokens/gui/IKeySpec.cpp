/*
 * Builds the read-only iKey Specification dialog and fills it from one device's TIkeyInfo. The
 * constructor stacks a form layout of labelled, read-only, frameless line edits above a
 * right-aligned OK button. AddField appends each edit and its label to that form layout, so it can
 * only run once the form layout is the first item of the dialog's layout. Fill then writes every
 * field, querying the library and driver versions at the time of the call.
 */
#include "tokens/gui/IKeySpec.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/LanguageForms.h"
#include "foundation/gui/QtText.h"
#include "tokens/IKeyAPI.h"
#include "tokens/TokenMessages.h"
#include "tokens/gui/IKeyGlyphs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tokens::gui {
namespace {

// Puts the count, grouped in thousands, into the kMsgBytes message and converts the ANSI result to
// a QString.
QString BytesText(uint32_t value) {
  return foundation::AnsiToQString(
      foundation::FormatMsg(foundation::MsgTextA(kMsgBytes), {foundation::UIntToStrThousands(value)}));
}

}  // namespace

QString IKeyCapabilitiesText(uint32_t capabilities) {
  struct Bit {
    uint32_t mask;
    const char* name;
  };
  // The table is in display order, not bit order. Each set bit appends a space and its name, and
  // mid(1) drops the leading space. For example, 0x05 builds " MD5CHAP MD5HMAC" and answers
  // "MD5CHAP MD5HMAC"; 0, or only unlisted bits, answers an empty text.
  static constexpr Bit kBits[] = {{0x02, "MD5XOR"}, {0x04, "MD5CHAP"}, {0x01, "MD5HMAC"}, {0x08, "DES"}};
  QString text;
  for (const Bit& bit : kBits)
    if (capabilities & bit.mask) text += QLatin1Char(' ') + QLatin1String(bit.name);
  return text.mid(1);
}

TIkeySpecForm::TIkeySpecForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("IkeySpecForm"));
  setWindowTitle(QStringLiteral("iKey Specification"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* fields = new QFormLayout;
  fields->setLabelAlignment(Qt::AlignRight);
  setLayout(new QVBoxLayout);
  // The form layout must stay item 0, because AddField finds it through itemAt(0); that is why the
  // button row is added only after every field.
  static_cast<QVBoxLayout*>(layout())->addLayout(fields);
  eLibraryVersion_ = AddField("eLibraryVersion", "Library Version");
  eDriverVersion_ = AddField("eDriverVersion", "Driver Version");
  eFirmware_ = AddField("eFirmware", "Firmware Version");
  eProductCode_ = AddField("eProductCode", "Product Code");
  eCapabilites_ = AddField("eCapabilites", "Capabilites");
  eMemorySize_ = AddField("eMemorySize", "Memory Size");
  eFreeSpace_ = AddField("eFreeSpace", "Free Space");
  eFileSystem_ = AddField("eFileSystem", "File System Type");
  eMaxDirLevel_ = AddField("eMaxDirLevel", "Max Dir Level");
  eSerialNo_ = AddField("eSerialNo", "Serial No");
  eTokenName_ = AddField("eTokenName", "Token Name");

  bOK_ = new QPushButton(QStringLiteral("&OK"), this);
  bOK_->setObjectName(QStringLiteral("bOK"));
  bOK_->setDefault(true);
  SetButtonGlyph(bOK_, TIKeyGlyph::OK);
  connect(bOK_, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bOK_);
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
  setMinimumWidth(360);

  // Comes last, once every widget exists and has its object name.
  foundation::ApplyLanguage(this);
}

QLineEdit* TIkeySpecForm::AddField(const char* name, const char* caption) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFrame(false);
  auto* label = new QLabel(QLatin1String(caption), this);
  // The label's name is "l" followed by the field's name without its first character, so
  // "eFirmware" gives "lFirmware"; name must not be empty.
  label->setObjectName(QLatin1String("l") + QLatin1String(name + 1));
  label->setBuddy(edit);
  static_cast<QFormLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout())
      ->addRow(label, edit);
  return edit;
}

void TIkeySpecForm::Fill(const TIkeyInfo& info) {
  // Firmware is shown as ProductInfo[4] and ProductInfo[5] joined by a dot, each as a plain
  // number, so 3 and 1 give "3.1".
  eFirmware_->setText(QStringLiteral("%1.%2").arg(info.ProductInfo[4]).arg(info.ProductInfo[5]));
  eProductCode_->setText(QString::number(info.ProductInfo[6]));
  eCapabilites_->setText(IKeyCapabilitiesText(info.Capabilities));
  eDriverVersion_->setText(foundation::AnsiToQString(IKeyDriverVersionText(ikey_GetDriverVersion())));
  eLibraryVersion_->setText(foundation::AnsiToQString(IKeyLibVersionText(ikey_GetLibVersion())));
  eMemorySize_->setText(BytesText(info.MemorySize));
  eFreeSpace_->setText(BytesText(info.FreeMemory()));
  eFileSystem_->setText(QString::number(info.FileSystemInfo[16]));
  eMaxDirLevel_->setText(QString::number(info.FileSystemInfo[17]));
  eSerialNo_->setText(foundation::AnsiToQString(IKeySerialToText(info.Serial)));
  eTokenName_->setText(foundation::AnsiToQString(info.TokenName));
}

}  // namespace tokens::gui
