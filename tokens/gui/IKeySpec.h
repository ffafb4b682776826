// The iKey Specification dialog: the versions of the library and its driver and the
// properties of one inserted device, read-only. Opened from the selection dialog's
// View.
#pragma once

#include "tokens/IKeyUtil.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tokens::gui {

// The capabilities as the dialog shows them: "MD5XOR MD5CHAP MD5HMAC DES" for the bits
// 0x02, 0x04, 0x01 and 0x08, in that order, each present only when its bit is set.
QString IKeyCapabilitiesText(uint32_t capabilities);

class TIkeySpecForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TIkeySpecForm(QWidget* owner);

  // Shows the device's properties; the versions are queried from the library now.
  void Fill(const TIkeyInfo& info);

 private:
  QLineEdit* AddField(const char* name, const char* caption);

  QLineEdit* eLibraryVersion_;
  QLineEdit* eDriverVersion_;
  QLineEdit* eFirmware_;
  QLineEdit* eProductCode_;
  QLineEdit* eCapabilites_;
  QLineEdit* eMemorySize_;
  QLineEdit* eFreeSpace_;
  QLineEdit* eFileSystem_;
  QLineEdit* eMaxDirLevel_;
  QLineEdit* eSerialNo_;
  QLineEdit* eTokenName_;
  QPushButton* bOK_;
};

}  // namespace tokens::gui
