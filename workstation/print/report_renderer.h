#pragma once
// Fills a report template with one case and paints it with QPainter: the bound texts, the
// findings and diagnosis (continued on further pages when they do not fit their boxes) and the
// report pictures rpt1.bmp .. rptN.bmp of the case folder.

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

#include "case_snapshot.h"
#include "report_layout.h"
#include "workstation/core/rtf_text.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace velmora::workstation::print {

class ReportRenderer {
 public:
  // `imageCount` is the number of report images to print (0..6); `hostName` fills items bound
  // to the variable HostName (the template's own text when empty).
  ReportRenderer(ReportLayout layout, CaseSnapshot snapshot, int imageCount, QString hostName);

  // False when the template has no band ReportTitle1: no picture is placed then.
  bool hasTitleBand() const;
  const ReportLayout& layout() const { return layout_; }
  const CaseSnapshot& snapshot() const { return snapshot_; }

  // Lays the report out for a device of this resolution; returns the number of pages.
  int paginate(const QPaintDevice* device);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  // Paints page `index` (from 0) with `painter` on a device laid out by paginate(); the
  // painter's origin is the page's top left corner.
  void paintPage(QPainter& painter, int index) const;

  // Every page onto a paged device (printer, PDF writer), one newPage() between pages.
  bool render(QPagedPaintDevice& device);
  // Every page as a white RGB picture at `dpi`.
  std::vector<QImage> renderImages(double dpi);

  // What a bound text item shows.
  QString itemText(const LayoutItem& item) const;
  // The pictures to print: (item, place, image) for Picture1..PictureN that have a file.
  struct PlacedPicture {
    QString name;
    LayoutRect rect;
    QImage image;
  };
  const std::vector<PlacedPicture>& pictures() const { return pictures_; }
  // The plain findings or diagnosis text of a rich-text item.
  QString richText(const LayoutItem& item) const;

 private:
  struct Shifted {
    QString text;
    QList<TextShift> shifts;
  };
  Shifted richContent(const LayoutItem& item) const;

  struct Flow {
    LayoutRect rect;
    QString text;
    QList<TextShift> shifts;
    double fontSize;
    bool bold;
  };
  struct Page {
    std::vector<Flow> flows;
    bool first = false;
  };

  QFont fontFor(double size, bool bold, const QPaintDevice* device) const;
  void fitValue(QString& text, QFont& font, const LayoutItem& item, double width,
                const QPaintDevice* device) const;

  ReportLayout layout_;
  CaseSnapshot snapshot_;
  int imageCount_;
  QString hostName_;
  std::vector<PlacedPicture> pictures_;
  std::vector<Page> pages_;
  double pxPerMm_ = 1;
};

}  // namespace velmora::workstation::print
