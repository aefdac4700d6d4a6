// An empty Qt Widgets program of the workstation's window size: the peer of the workstation's
// start-up to its first painted window. With a text argument the window shows it in one label, in
// the workstation's font: the least any window that draws text pays for its fonts.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "first_paint_probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1145, 773);
  if (argc > 1) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(15);
    window.setFont(font);
    (new QLabel(QString::fromUtf8(argv[1]), &window))->move(20, 20);
  }
  velmora::workstation::probeFirstPaint(window);
  window.show();
  return app.exec();
}
