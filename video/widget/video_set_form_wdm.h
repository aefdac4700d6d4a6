#pragma once
// The video device settings window "视频设置(WDM)": device, size, input, standard and compressor
// take effect on the capture window's grabber at once; "保存" stores them in WdmConfig.ini. The
// second page sets the device's picture-quality properties live (never stored).

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <string>
#include <vector>

#include "capture/grabber.h"
#include "core/wdm_settings.h"

namespace velmora::video {

class TVideoSetForm_WDM : public QDialog {
  Q_OBJECT
 public:
  TVideoSetForm_WDM(Grabber& grabber, std::string wdmPath, QWidget* parent = nullptr);

  void FormShow();
  void CBX_SysDEVChange();
  void Button1Click();
  void LoadQualityRows();
  void ApplyQualityRow(int index);
  void ApplyQualityDefault(int index);
  static void FillChoiceList(QComboBox* list, const QStringList& items, int index);

  struct Row {
    QSlider* tbr;
    QCheckBox* chk;
    QPushButton* btn;
  };
  const Row& row(int index) const { return rows_.at(index); }
  const std::vector<int>& boundOrder() const { return boundOrder_; }
  const WdmSettings& values() const { return values_; }

  QComboBox *CBX_SysDEV, *CBX_VideoSizes, *Cbx_VideoInput, *Cbx_VideoStandard, *Cbx_videoCompress;
  QPushButton *Btn_Tv, *SpeedButton1, *Button1, *Button2, *Button3;

 private:
  void BindQualityRow(int index);
  void restartPreview();

  Grabber& grabber_;
  std::string wdmPath_;
  WdmSettings values_;
  std::array<Row, kQualityCount> rows_{};
  std::vector<int> boundOrder_;
  bool loading_ = false;
};

}  // namespace velmora::video
