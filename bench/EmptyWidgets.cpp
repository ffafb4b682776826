// The yardsticks of Kelvane's start-up time, built like Kelvane: an empty Qt Widgets
// program that shows one window, and with --label-and-button one whose window holds a
// label and a push button (the least a program's window shows).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  if (argc > 1 && std::strcmp(argv[1], "--label-and-button") == 0) {
    window.setWindowTitle(QStringLiteral("Label and Button"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Label"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("Button"), &window));
  } else {
    window.setWindowTitle(QStringLiteral("Empty Widgets"));
  }
  window.resize(513, 332);
  window.show();
  return QApplication::exec();
}
