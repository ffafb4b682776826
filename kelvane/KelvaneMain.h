// TKelvaneForm: Kelvane's main window.
#pragma once

#include <QMainWindow>

namespace kelvane {

class TKelvaneForm final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TKelvaneForm(QWidget* parent = nullptr);

  // Shows the window normally (restoring it when minimised) and brings it to the front.
  void BringToFront();
};

}  // namespace kelvane
