#pragma once
// The report written to files: PDF (also what a printed page looks like in tests) and the six
// exports of the preview window. Every file is written whole or not at all.

#include <string>
#include <vector>

#include "workstation/core/result.h"

class QImage;

namespace velmora::workstation::print {

class ReportRenderer;

enum class ExportFormat { Html, Jpeg, Bmp, Tiff, Rtf, Pdf };

// The extension of an export (".html", ".jpg", ...).
const char* exportExtension(ExportFormat format);

// Writes the report to `path` (the export's main file; further pages of the picture exports go
// beside it as name_2.jpg ..., the pictures of the HTML into name.files/). Answers the files
// written, first the file asked for.
Result<std::vector<std::string>> exportReport(ReportRenderer& renderer, ExportFormat format,
                                              const std::string& path);

// Multi-page uncompressed RGB TIFF of `pages`.
std::string encodeTiff(const std::vector<QImage>& pages, double dpi);

}  // namespace velmora::workstation::print
