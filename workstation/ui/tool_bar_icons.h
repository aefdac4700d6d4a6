#pragma once
// The tool bar's 32-pixel pictures, drawn here: the same on every desktop, and no search through
// the desktop's icon themes before the window can first be painted.

#include <QIcon>

namespace velmora::workstation {

enum class ToolBarIcon { NewCase, Save, Print, VideoCapture };

QIcon toolBarIcon(ToolBarIcon which);

}  // namespace velmora::workstation
