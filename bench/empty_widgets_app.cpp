// An empty Qt Widgets program of the workstation's window size: the peer of the workstation's
// start-up to its first painted window.
#include <QApplication>
#include <QWidget>

#include "first_paint_probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1145, 773);
  velmora::workstation::probeFirstPaint(window);
  window.show();
  return app.exec();
}
