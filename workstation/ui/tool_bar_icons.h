#pragma once
// The tool bar's 32-pixel pictures: the desktop theme's where it has them, else drawn here.

#include <QIcon>

namespace velmora::workstation {

enum class ToolBarIcon { NewCase, Save, Print, VideoCapture };

QIcon toolBarIcon(ToolBarIcon which);

}  // namespace velmora::workstation
