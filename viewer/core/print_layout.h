#pragma once
// Where PrintImage puts a picture on the page: the rectangle given in fractions of the
// printable page, narrowed to the picture's aspect ratio and centred in it.

namespace velmora::viewer {

struct PrintRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const PrintRect&, const PrintRect&) = default;
};

// L = pageWidth x left, T = pageHeight x top, R and B likewise. When (R - L) / (B - T) is larger
// than width / height the height is kept and the picture centred across; otherwise the width
// is kept and the picture centred down. The corners are truncated toward zero.
PrintRect fitPrintRect(double pageWidth, double pageHeight, double left, double top, double right,
                       double bottom, int width, int height);

}  // namespace velmora::viewer
