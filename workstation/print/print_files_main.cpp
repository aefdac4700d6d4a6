// velmora-print-files PROGRAM-FOLDER: writes the shipped Word templates rpt/<paper>p<N>.docx and
// the placeholder pictures img/p1.jpg .. img/p6.jpg into the program folder.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <string>

#include "docx_filler.h"

int main(int argc, char** argv) {
  // Exits with 2 on wrong usage and with 1 at the first file that cannot be written; files written
  // before it stay.
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-print-files PROGRAM-FOLDER\n");
    return 2;
  }
  // QFont and QPainter text need a QGuiApplication to exist.
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder / "rpt");
  std::filesystem::create_directories(folder / "img");
  for (const char* paper : {"A4", "B5", "16K"}) {
    // Seven templates per paper, numbered 0 to 6, so 21 in all, from rpt/A4p0.docx to
    // rpt/16Kp6.docx.
    for (int n = 0; n <= 6; ++n) {
      auto path = folder / "rpt" / (std::string(paper) + "p" + std::to_string(n) + ".docx");
      const auto written =
          velmora::workstation::print::writeDefaultWordTemplate(path.string(), paper, n);
      if (!written.succeeded()) {
        std::fprintf(stderr, "%s\n", written.reason().c_str());
        return 1;
      }
    }
  }
  for (int n = 1; n <= 6; ++n) {
    // Each picture is a light grey 320x240 image with its number centred in 96-pixel grey digits,
    // saved as JPEG at quality 90.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(224, 224, 224));
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(96);
    painter.setFont(font);
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    painter.end();
    auto path = folder / "img" / ("p" + std::to_string(n) + ".jpg");
    if (!image.save(QString::fromStdString(path.string()), "JPG", 90)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
