#pragma once
// The crop window "视频裁剪": the last grabbed frame with a rectangle selection, the rectangle in
// numbers and in the status panels, saved to config.xml (then WM_CUTRECT_SAVED is posted).

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <vector>

#include "core/crop_rect.h"
#include "core/system_params.h"
#include "widget/crop_view.h"
#include "widget/trimora_library.h"

namespace velmora::video {

class TTmxForm : public QDialog {
  Q_OBJECT
 public:
  // Opens config.xml in the base folder; throws SystemParamsError when it is missing or damaged.
  TTmxForm(const TrimoraState& state, QWidget* parent = nullptr);

  // Fills the window from config.xml and the cut image (before showing).
  void FormShow();
  // Takes the selection, shows it, writes and saves config.xml, posts WM_CUTRECT_SAVED.
  void BitBtn2Click();

  CropView* ImageEnVect1 = nullptr;
  QLineEdit *Edit_top = nullptr, *Edit_Left = nullptr, *Edit_Width = nullptr,
            *Edit_Height = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QString panelText(int index) const { return panels_.at(index)->text(); }

 private:
  void showRect(const CropRect& rect);

  TrimoraState state_;
  std::unique_ptr<TSystemParams> store_;
  std::vector<QLabel*> panels_;
};

}  // namespace velmora::video
