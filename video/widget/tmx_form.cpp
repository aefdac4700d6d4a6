/*
 * The crop dialog. The constructor loads config.xml into store_ and builds a CropView with two
 * rulers, four edits, the save button and a 17-label status bar. FormShow must run before exec: it
 * reads the stored rectangle, loads the cut picture if that path is a file, and puts the rectangle
 * into the view, the edits and the panels. BitBtn2Click copies the view's selection into the
 * edits, parses them back, writes and saves config.xml, and posts WM_CUTRECT_SAVED to the notify
 * window. Any std::exception it throws is shown in an error box.
 */
#include "widget/tmx_form.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/message_sink.h"
#include "core/still_files.h"
#include "exports/trimora_exports.h"

namespace velmora::video {

TTmxForm::TTmxForm(const TrimoraState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      state_(state) {
  // Loaded before any child widget is made, so a bad config.xml throws out of the constructor with
  // no window built.
  store_ = std::make_unique<TSystemParams>(joinPath(state_.baseFolder, "config.xml"));
  setWindowTitle(QStringLiteral("视频裁剪"));
  setFixedSize(957, 598);

  auto* picpnl = new QWidget(this);
  picpnl->setObjectName("picpnl");
  picpnl->setToolTip(
      QStringLiteral("移动绿色的边框，选择需要的区域，\n鼠标在每一边线上拖动可改变边框的大小，\n"
                     "拖动可改变边框的大小时尽量使用左右边线！"));
  ImageEnVect1 = new CropView(picpnl);
  ImageEnVect1->setObjectName("ImageEnVect1");
  auto* HorizRuler = new CropRuler(Qt::Horizontal, ImageEnVect1, picpnl);
  auto* VertRuler = new CropRuler(Qt::Vertical, ImageEnVect1, picpnl);
  auto* grid = new QGridLayout(picpnl);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(HorizRuler, 0, 1);
  grid->addWidget(VertRuler, 1, 0);
  grid->addWidget(ImageEnVect1, 1, 1);
  // Both rulers repaint on every selection change, so their marks follow the rectangle while it is
  // dragged.
  connect(ImageEnVect1, &CropView::selectionChanged, HorizRuler, qOverload<>(&QWidget::update));
  connect(ImageEnVect1, &CropView::selectionChanged, VertRuler, qOverload<>(&QWidget::update));

  auto* group = new QGroupBox(QStringLiteral("裁剪区域"), this);
  auto* form = new QGridLayout(group);
  // Each edit starts at "0" and sits in column 1 of its row, with its label in column 0. The
  // lambda captures by reference and is used only inside this constructor.
  auto edit = [&](const char* label, const char* name, int row) {
    auto* e = new QLineEdit(QStringLiteral("0"), group);
    e->setObjectName(name);
    form->addWidget(new QLabel(QString::fromUtf8(label), group), row, 0);
    form->addWidget(e, row, 1);
    return e;
  };
  Edit_top = edit("上边距:", "Edit_top", 0);
  Edit_Left = edit("左边距:", "Edit_Left", 1);
  Edit_Width = edit("宽度:", "Edit_Width", 2);
  Edit_Height = edit("高度:", "Edit_Height", 3);
  BitBtn2 = new QPushButton(QStringLiteral("获取裁剪参数并保存"), this);
  BitBtn2->setObjectName("BitBtn2");
  // Any std::exception from BitBtn2Click is caught here and shown as an error box titled with the
  // window title, so it never leaves the slot.
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    try {
      BitBtn2Click();
    } catch (const std::exception& e) {
      platform::messageSink().show(
          {e.what(), windowTitle().toStdString(), platform::MessageIcon::Error});
    }
  });

  auto* side = new QVBoxLayout;
  side->addWidget(group);
  side->addWidget(BitBtn2);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(picpnl, 1);
  top->addLayout(side);

  auto* sb = new QStatusBar(this);
  sb->setObjectName("sb");
  sb->setSizeGripEnabled(false);
  // Panels come in label/value pairs. Indices 2, 4, 6, 8, 10 and 12 hold left, right, top, bottom,
  // width and height, which showRect fills. Index 14 is the hint text, and 16 follows "zoom".
  const char* texts[17] = {"视频采集区域:",
                           "左",
                           "",
                           "右",
                           "",
                           "上",
                           "",
                           "下",
                           "",
                           "宽度",
                           "",
                           "高度",
                           "",
                           "提示",
                           "调整视频采集区域的大小！",
                           "zoom",
                           ""};
  for (const char* text : texts) {
    auto* label = new QLabel(QString::fromUtf8(text), sb);
    sb->addWidget(label);
    panels_.push_back(label);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(sb);
}

// Right and bottom are summed in int64 so that left plus width cannot overflow int. For example,
// left 10 and width 300 show 310 in panel 4.
void TTmxForm::showRect(const CropRect& r) {
  Edit_Left->setText(QString::number(r.left));
  Edit_top->setText(QString::number(r.top));
  Edit_Width->setText(QString::number(r.width));
  Edit_Height->setText(QString::number(r.height));
  panels_[2]->setText(QString::number(r.left));
  panels_[4]->setText(QString::number(int64_t{r.left} + r.width));
  panels_[6]->setText(QString::number(r.top));
  panels_[8]->setText(QString::number(int64_t{r.top} + r.height));
  panels_[10]->setText(QString::number(r.width));
  panels_[12]->setText(QString::number(r.height));
}

void TTmxForm::FormShow() {
  CropRect rect = readCropRect(*store_, 0);
  QString cut = QString::fromStdString(state_.cutPath);
  QImage image;
  // A missing cut file leaves the image null, so the view opens empty but still receives the
  // rectangle.
  if (QFileInfo(cut).isFile()) image.load(cut);
  ImageEnVect1->setImage(image);
  showRect(rect);
  // QRect takes x, y, width, height, so left goes first here.
  ImageEnVect1->select(QRect(rect.left, rect.top, rect.width, rect.height));
}

void TTmxForm::BitBtn2Click() {
  QRect s = ImageEnVect1->selection();
  // Both rectangles in this method are built in the order top, left, width, height.
  CropRect shown{s.top(), s.left(), s.width(), s.height()};
  showRect(shown);
  // The edits were just overwritten with the selection, so this parse gives back the same four
  // numbers. The saved values therefore match what the edits show.
  CropRect rect{StrToInt(Edit_top->text().toStdString()), StrToInt(Edit_Left->text().toStdString()),
                StrToInt(Edit_Width->text().toStdString()),
                StrToInt(Edit_Height->text().toStdString())};
  writeCropRect(*store_, rect);
  // Saved to the same path the constructor loaded from.
  store_->SaveAs(joinPath(state_.baseFolder, "config.xml"));
  // Posted only after the save has succeeded, so a window that rereads config.xml on this message
  // sees the new rectangle.
  platform::postMessage(state_.notifyWindow, WM_CUTRECT_SAVED, 11, 22);
}

}  // namespace velmora::video
