// TMessageBoxDlg: the box that message boxes show. Buttons, icon, default button and
// the answers to Esc and the close button follow the flags as the platform's message
// box does; its Help button opens the help context and leaves the box open.
#pragma once

#include "foundation/gui/MsgBox.h"

#include <QDialog>

#include <vector>

class QPushButton;

namespace foundation {

class TMessageBoxDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit TMessageBoxDlg(const TMsgBoxRequest& request);

  // Shows the box application-modal and in front; answers the button id.
  int Run();

  // The answer to Esc and the close button: 0 when the box cannot be escaped.
  static int EscapeResult(uint32_t flags);
  // The button ids of the flags, left to right (Help not included).
  static std::vector<int> ButtonIds(uint32_t flags);

 protected:
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  void AddButton(int id, bool isDefault);

  int helpContext_;
  int escapeResult_;
};

}  // namespace foundation
