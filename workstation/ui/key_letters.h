#pragma once
// Alt and a caption's key letter in one window. Where a shown button and a menu title, or two
// shown buttons, carry the same letter, Qt would take turns between them and do neither: the
// button wins, the one nearest the keyboard focus when there are two.

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QWidget;

namespace velmora::workstation {

class KeyLetters : public QObject {
 public:
  // Watches the shortcuts of `window`'s widgets for as long as it lives.
  explicit KeyLetters(QWidget* window);
  ~KeyLetters() override;

  // Alt and the letter a caption shows in brackets at its end without marking it, as in
  // "↑发送(Q)"; empty for any other caption.
  static QKeySequence bracketedLetter(const QString& caption);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace velmora::workstation
