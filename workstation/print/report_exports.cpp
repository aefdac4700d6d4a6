/*
 * Turns a filled ReportRenderer into export files on disk. exportReport picks the writer for the
 * format: a PDF drawn by the renderer into memory, the rendered page images encoded as JPG, BMP or
 * a multi-page TIFF, or HTML and RTF rebuilt from the layout's text items and the renderer's
 * placed pictures. Every path ends in writeAll, which writes the prepared files one by one through
 * platform::writeFileAtomically. It answers their paths with the main file first, or the first
 * write error.
 */
#include "report_exports.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <map>

#include "core/atomic_file.h"
#include "report_renderer.h"

namespace velmora::workstation::print {
namespace {

namespace fs = std::filesystem;

// Pictures and TIFF pages are rendered at 150 dpi and the PDF writer at 600 dpi. HTML boxes use 96
// CSS pixels per inch, so a length becomes pixels as mm / 25.4 * 96.
constexpr double kImageDpi = 150;
constexpr double kPdfDpi = 600;
constexpr double kHtmlDpi = 96;

std::string bytesOf(const QByteArray& a) {
  return std::string(a.constData(), static_cast<size_t>(a.size()));
}

// Answers the encoded bytes, or an empty string when Qt cannot save in `format`. JPG is saved at
// quality 90; other formats pass -1, Qt's default quality.
std::string encodeImage(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, format == std::string("JPG") ? 90 : -1)) return {};
  return bytesOf(bytes);
}

// name.ext for page 1, name_2.ext ... for the others.
std::string pagePath(const fs::path& path, int index) {
  // For example, report.jpg with index 0 stays report.jpg, and index 1 becomes report_2.jpg in the
  // same folder.
  if (index == 0) return path.string();
  fs::path p = path;
  return (p.parent_path() /
          (p.stem().string() + "_" + std::to_string(index + 1) + p.extension().string()))
      .string();
}

std::string pdfBytes(ReportRenderer& renderer) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    const ReportLayout& l = renderer.layout();
    // The page takes the layout's size in millimetres with no margins, so layout coordinates land
    // on the page unchanged.
    writer.setPageSize(QPageSize(QSizeF(l.pageWidth, l.pageHeight), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(static_cast<int>(kPdfDpi));
    writer.setCreator(QStringLiteral("Velmora report workstation"));
    writer.setTitle(QString::fromStdString(renderer.snapshot().Name));
    if (!renderer.render(writer)) return {};
  }
  return bytesOf(bytes);
}

QString htmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// Both append the value low byte first (little-endian), as the TIFF writer below needs.
void le16(std::string& out, uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); }
void le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

std::string rtfText(const QString& text) {
  std::string out;
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      out += "\\par\n";
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u >= 0x20 && u < 0x80) {
      out += char(u);
    } else if (u >= 0x80) {
      out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
    }
  }
  return out;
}

using Exported = Result<std::vector<std::string>>;

// Writes in the given order, each file atomically. The first exception stops the loop and answers
// its message; files written before it stay on disk. On success it answers every path in the given
// order.
Exported writeAll(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::string> written;
  try {
    for (const auto& [path, bytes] : files) {
      platform::writeFileAtomically(path, bytes);
      written.push_back(path);
    }
  } catch (const std::exception& e) {
    return failure(e.what());
  }
  return written;
}

Exported exportPictures(ReportRenderer& renderer, const char* format, const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> files;
  // One image per page. With no pages nothing is written, and writeAll answers an empty list.
  std::vector<QImage> pages = renderer.renderImages(kImageDpi);
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string bytes = encodeImage(pages[i], format);
    // A page that cannot be encoded fails the export before any file is written.
    if (bytes.empty()) return failure("cannot encode the page as " + std::string(format));
    files.emplace_back(pagePath(path, static_cast<int>(i)), std::move(bytes));
  }
  return writeAll(files);
}

Exported exportHtml(ReportRenderer& renderer, const fs::path& path) {
  const ReportLayout& l = renderer.layout();
  // f is pixels per millimetre, about 3.78, so an A4 width of 210 mm becomes qRound(793.7) = 794
  // px.
  const double f = kHtmlDpi / 25.4;
  const std::string folderName = path.stem().string() + ".files";
  std::vector<std::pair<std::string, std::string>> files;
  auto box = [&](const LayoutRect& r) {
    return QStringLiteral("position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;")
        .arg(qRound(r.x * f))
        .arg(qRound(r.y * f))
        .arg(qRound(r.w * f))
        .arg(qRound(r.h * f));
  };
  QString html =
      QStringLiteral(
          "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
          "<body style=\"margin:0\">\n")
          .arg(htmlEscaped(QString::fromStdString(renderer.snapshot().Name)));
  // One page in HTML: the findings flow freely there instead of continuing on further pages.
  html += QStringLiteral("<div style=\"position:relative;width:%1px;height:%2px;\">\n")
              .arg(qRound(l.pageWidth * f))
              .arg(qRound(l.pageHeight * f));
  // Only Text and RichText items become HTML. Lines and Picture items of the layout are left out
  // here; the pictures come from renderer.pictures() below.
  for (const auto& item : l.items) {
    if (item.kind == LayoutItemKind::Text) {
      QString align = item.align == LayoutAlign::Center  ? "center"
                      : item.align == LayoutAlign::Right ? "right"
                                                         : "left";
      html += QStringLiteral("<div style=\"%1font-size:%2pt;%3text-align:%4\">%5</div>\n")
                  .arg(box(item.rect))
                  .arg(item.fontSize)
                  .arg(item.bold ? "font-weight:bold;" : "")
                  .arg(align)
                  .arg(htmlEscaped(renderer.itemText(item)));
    } else if (item.kind == LayoutItemKind::RichText) {
      html += QStringLiteral("<div style=\"%1font-size:%2pt;white-space:pre-wrap\">%3</div>\n")
                  .arg(box(item.rect))
                  .arg(item.fontSize)
                  .arg(htmlEscaped(renderer.richText(item)));
    }
  }
  // Each placed picture goes to name.files/<picture name>.png beside the HTML file and is linked
  // by a relative URL.
  for (const auto& picture : renderer.pictures()) {
    std::string file = picture.name.toStdString() + ".png";
    files.emplace_back((path.parent_path() / folderName / file).string(),
                       encodeImage(picture.image, "PNG"));
    // A relative URL: '#', '%', '?' and the like in a patient's name must not end the path.
    const QString src =
        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(folderName)) + '/' +
                            QUrl::toPercentEncoding(QString::fromStdString(file)));
    html += QStringLiteral("<img src=\"%1\" style=\"%2object-fit:contain\" alt=\"%3\">\n")
                .arg(htmlEscaped(src), box(picture.rect), htmlEscaped(picture.name));
  }
  html += QStringLiteral("</div>\n");
  html += QStringLiteral("</body></html>\n");
  std::error_code ec;  // a folder that cannot be made fails the writes below
  // The folder is made only when there are pictures, so a report without any leaves no empty
  // name.files folder.
  if (!files.empty()) fs::create_directories(path.parent_path() / folderName, ec);
  // The HTML is put in front, so it is written before its pictures and heads the answered list.
  files.insert(files.begin(), {path.string(), html.toStdString()});
  return writeAll(files);
}

Exported exportRtf(ReportRenderer& renderer, const fs::path& path) {
  const ReportLayout& l = renderer.layout();
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 " +
      rtfText(QString::fromStdString(l.fontFamily.empty() ? "Noto Sans CJK SC" : l.fontFamily)) +
      ";}}\n";
  // Paper size in twips (1440 per inch): 210 mm gives qRound(11905.5) = 11906 and 297 mm gives
  // 16838.
  rtf += "\\paperw" + std::to_string(qRound(l.pageWidth / 25.4 * 1440)) + "\\paperh" +
         std::to_string(qRound(l.pageHeight / 25.4 * 1440)) + "\n";
  // Everything in the layout's reading order: items whose tops lie within 2 mm share a line, left
  // to right; texts on one line are separated by tabs, pictures and report texts stand alone.
  struct Entry {
    const LayoutItem* item = nullptr;
    const ReportRenderer::PlacedPicture* picture = nullptr;
  };
  std::multimap<std::pair<long, double>, Entry> order;
  // The key puts tops into 2 mm buckets and then orders by x. For example, tops 9.2 and 10.8 both
  // give lround(4.6) = lround(5.4) = 5. The multimap keeps entries with equal keys in the order
  // they were inserted.
  auto key = [](const LayoutRect& r) { return std::make_pair(std::lround(r.y / 2), r.x); };
  for (const auto& item : l.items)
    if (item.kind == LayoutItemKind::Text || item.kind == LayoutItemKind::RichText)
      order.emplace(key(item.rect), Entry{&item, nullptr});
  for (const auto& picture : renderer.pictures())
    order.emplace(key(picture.rect), Entry{nullptr, &picture});
  long line = -1;
  bool lineOpen = false;
  // lineOpen means a line of plain texts is still unfinished. For example, texts keyed (5, 20) and
  // (5, 80) and then a picture at (6, 20) give: text, \tab, text, \par, then the picture with its
  // own \par, which leaves lineOpen false.
  for (const auto& [at, entry] : order) {
    const bool alone = entry.picture || entry.item->kind == LayoutItemKind::RichText;
    if (lineOpen && (alone || at.first != line))
      rtf += "\\par\n";
    else if (lineOpen)
      rtf += "\\tab ";
    line = at.first;
    lineOpen = !alone;
    if (entry.picture) {
      const auto& picture = *entry.picture;
      QByteArray png = QByteArray::fromStdString(encodeImage(picture.image, "PNG"));
      // picw and pich give the image's pixel size, and picwgoal and pichgoal give the placed size
      // in twips. The PNG bytes follow as hex digits.
      rtf += "{\\pict\\pngblip\\picw" + std::to_string(picture.image.width()) + "\\pich" +
             std::to_string(picture.image.height()) + "\\picwgoal" +
             std::to_string(qRound(picture.rect.w / 25.4 * 1440)) + "\\pichgoal" +
             std::to_string(qRound(picture.rect.h / 25.4 * 1440)) + "\n" +
             png.toHex().toStdString() + "}\\par\n";
    } else if (entry.item->kind == LayoutItemKind::RichText) {
      // \fs counts half-points, so 10.5 pt becomes qRound(21.0) = 21.
      rtf += "{\\fs" + std::to_string(qRound(entry.item->fontSize * 2)) + " " +
             rtfText(renderer.richText(*entry.item)) + "}\\par\n";
    } else {
      rtf += "{\\fs" + std::to_string(qRound(entry.item->fontSize * 2)) +
             (entry.item->bold ? "\\b " : " ") + rtfText(renderer.itemText(*entry.item)) + "}";
    }
  }
  // Ends the last line of plain texts, if one is still open.
  if (lineOpen) rtf += "\\par\n";
  rtf += "}\n";
  return writeAll({{path.string(), rtf}});
}

}  // namespace

// Each enum value has its own extension; the empty string after the switch is reached only for a
// value outside the enum.
const char* exportExtension(ExportFormat format) {
  switch (format) {
    case ExportFormat::Html:
      return ".html";
    case ExportFormat::Jpeg:
      return ".jpg";
    case ExportFormat::Bmp:
      return ".bmp";
    case ExportFormat::Tiff:
      return ".tif";
    case ExportFormat::Rtf:
      return ".rtf";
    case ExportFormat::Pdf:
      return ".pdf";
  }
  return "";
}

// Writes the "II" byte-order mark and the number 42, then a 4-byte slot for the first directory's
// offset. For each page it appends the RGB rows, the bits-per-sample values, the resolution
// rational and then the directory, and patches the previous slot to point at that directory. With
// no pages, the first offset stays 0.
std::string encodeTiff(const std::vector<QImage>& pages, double dpi) {
  // Little-endian baseline TIFF: per page the strip, the resolution values, then the directory.
  std::string out = "II";
  le16(out, 42);
  size_t nextOffsetAt = out.size();
  le32(out, 0);
  auto patch32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  for (const QImage& source : pages) {
    QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    const uint32_t w = static_cast<uint32_t>(rgb.width()), h = static_cast<uint32_t>(rgb.height());
    const uint32_t stripOffset = static_cast<uint32_t>(out.size());
    for (uint32_t y = 0; y < h; ++y)
      out.append(reinterpret_cast<const char*>(rgb.constScanLine(static_cast<int>(y))), w * 3);
    // Pads to an even offset, because TIFF values and directories start on word boundaries.
    if (out.size() % 2) out += '\0';
    const uint32_t bpsOffset = static_cast<uint32_t>(out.size());
    le16(out, 8), le16(out, 8), le16(out, 8);
    const uint32_t resOffset = static_cast<uint32_t>(out.size());
    le32(out, static_cast<uint32_t>(dpi)), le32(out, 1);
    const uint32_t ifd = static_cast<uint32_t>(out.size());
    patch32(nextOffsetAt, ifd);
    struct Entry {
      uint16_t tag, type;
      uint32_t count, value;
    };
    // The entries are in ascending tag order, as TIFF requires. The three bits-per-sample values
    // take six bytes and do not fit the 4-byte value field, so the entry holds bpsOffset. Both
    // resolution entries point at the one rational dpi/1 at resOffset.
    const Entry entries[] = {
        {256, 4, 1, w},         {257, 4, 1, h},           {258, 3, 3, bpsOffset}, {259, 3, 1, 1},
        {262, 3, 1, 2},         {273, 4, 1, stripOffset}, {277, 3, 1, 3},         {278, 4, 1, h},
        {279, 4, 1, w * h * 3}, {282, 5, 1, resOffset},   {283, 5, 1, resOffset}, {296, 3, 1, 2},
    };
    le16(out, static_cast<uint16_t>(std::size(entries)));
    for (const Entry& e : entries) {
      le16(out, e.tag), le16(out, e.type), le32(out, e.count);
      // A single SHORT is stored in the first two bytes of the 4-byte value field, followed by two
      // zero bytes.
      if (e.type == 3 && e.count == 1) {
        le16(out, static_cast<uint16_t>(e.value)), le16(out, 0);
      } else {
        le32(out, e.value);
      }
    }
    // This slot links to the next page's directory. On the last page it stays 0, which ends the
    // chain.
    nextOffsetAt = out.size();
    le32(out, 0);
  }
  return out;
}

// Hands the main path to the writer of the format. The TIFF is built whole in memory from 150 dpi
// page images before it is written.
Exported exportReport(ReportRenderer& renderer, ExportFormat format, const std::string& path) {
  const fs::path target(path);
  switch (format) {
    case ExportFormat::Pdf: {
      std::string bytes = pdfBytes(renderer);
      if (bytes.empty()) return failure("cannot write the PDF");
      return writeAll({{path, bytes}});
    }
    case ExportFormat::Jpeg:
      return exportPictures(renderer, "JPG", target);
    case ExportFormat::Bmp:
      return exportPictures(renderer, "BMP", target);
    case ExportFormat::Tiff:
      return writeAll({{path, encodeTiff(renderer.renderImages(kImageDpi), kImageDpi)}});
    case ExportFormat::Html:
      return exportHtml(renderer, target);
    case ExportFormat::Rtf:
      return exportRtf(renderer, target);
  }
  // Reached only for a value outside the enum.
  return failure("unknown export format");
}

}  // namespace velmora::workstation::print
