#pragma once
// TSetForm: the settings tool's only window. Shows the report library path that the host
// workstation loads (and, hidden, the host's database file) and stores the path on "确定&O".

#include <QLabel>
#include <QWidget>
#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora::setup {

struct SetFormOptions {
  std::string toolFolder;    // the tool's own folder, ending with "/"
  std::string homePage;      // opened by the banner; empty: the banner opens nothing
  std::string downloadPage;  // opened by the label over the banner; empty: nothing
};

// A label that reports a click (press and release inside it), as a VCL OnClick.
class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TSetForm : public QWidget {
  Q_OBJECT
 public:
  explicit TSetForm(SetFormOptions options, QWidget* parent = nullptr);

  const std::string& databaseFolder() const { return databaseFolder_; }

 public slots:
  void RzBitBtn1Click();  // "确定&O"
  void RzBitBtn2Click();  // "取消&C"
  void RzBitBtn3Click();  // "恢复默认"
  void SpeedButton1Click();
  void SpeedButton2Click();
  void Image1Click();
  void Label3Click();

 private:
  void FormCreate();

  SetFormOptions options_;
  std::string databaseFolder_;
  ClickableLabel* Image1;
  ClickableLabel* Label3;
  QLineEdit* RzEdit1;
  QLineEdit* RzEdit2;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QPushButton* RzBitBtn1;
  QPushButton* RzBitBtn2;
  QPushButton* RzBitBtn3;
};

}  // namespace velmora::setup
