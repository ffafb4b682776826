// The yardstick of Kelvane's start-up time: an empty Qt Widgets program that shows one
// window, built like Kelvane.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty Widgets"));
  window.resize(513, 332);
  window.show();
  return QApplication::exec();
}
