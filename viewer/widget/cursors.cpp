/*
 * Maps a cursor number to a Qt cursor shape. Most numbers are negative. -13 and -18 both give the
 * forbidden cursor, and -17 and -19 both give the busy cursor. kCursorMove and kCursorMagnify map
 * to the move and cross shapes.
 */
#include "viewer/widget/cursors.h"

#include "viewer/core/view_host.h"

namespace velmora::viewer {

Qt::CursorShape cursorShapeOf(int number) {
  switch (number) {
    case -2:
      return Qt::ArrowCursor;
    case -3:
      return Qt::CrossCursor;
    case -4:
      return Qt::IBeamCursor;
    case -6:
      return Qt::SizeBDiagCursor;
    case -7:
      return Qt::SizeVerCursor;
    case -8:
      return Qt::SizeFDiagCursor;
    case -9:
      return Qt::SizeHorCursor;
    case -10:
      return Qt::UpArrowCursor;
    case -11:
      return Qt::WaitCursor;
    case -12:
      return Qt::DragMoveCursor;
    case -13:
    case -18:
      return Qt::ForbiddenCursor;
    case -14:
      return Qt::SplitHCursor;
    case -15:
      return Qt::SplitVCursor;
    case -16:
      return Qt::DragCopyCursor;
    case -17:
      return Qt::BusyCursor;
    case -19:
      return Qt::BusyCursor;
    case -20:
      return Qt::WhatsThisCursor;
    case -21:
      return Qt::PointingHandCursor;
    case -22:
      return Qt::SizeAllCursor;
    case kCursorMove:
      return Qt::SizeAllCursor;
    case kCursorMagnify:
      return Qt::CrossCursor;
    // Any number with no case above falls back to the arrow, the same shape as -2.
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace velmora::viewer
