/*
 * Settles Alt-letter shortcuts that Qt finds ambiguous inside one window. The constructor installs
 * the object as an application-wide event filter, so eventFilter sees every Shortcut event but
 * acts only on ambiguous ones sent to widgets of the watched window. For those, buttonFor picks
 * the shown, enabled button with that key whose parent chain shares the most generations with the
 * focus widget, and the filter clicks it and consumes the event. bracketedLetter derives such keys
 * from captions like "↑发送(Q)".
 */
#include "key_letters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QShortcutEvent>

namespace velmora::workstation {
namespace {

// How many generations `a` and `b` share, counted from the window.
int sharedAncestry(QWidget* a, QWidget* b) {
  // Each list runs from the top-level widget down to the widget itself, so the common prefix
  // counts shared ancestors: window>panel>button and window>panel>edit share 2.
  QList<QWidget*> lineA, lineB;
  for (QWidget* w = a; w; w = w->parentWidget()) lineA.prepend(w);
  for (QWidget* w = b; w; w = w->parentWidget()) lineB.prepend(w);
  int n = 0;
  while (n < lineA.size() && n < lineB.size() && lineA[n] == lineB[n]) ++n;
  return n;
}

// The button `key` is for in `window` now: shown, enabled, nearest the focus; or nullptr.
QAbstractButton* buttonFor(QWidget* window, const QKeySequence& key) {
  QAbstractButton* best = nullptr;
  int bestShared = -1;
  QWidget* focus = QApplication::focusWidget();
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (b->shortcut() != key || !b->isVisible() || !b->isEnabled()) continue;
    const int shared = focus ? sharedAncestry(b, focus) : 0;
    // Strictly greater keeps the first button found among equal ties; with no focus widget every
    // candidate scores 0, so the first match wins.
    if (shared > bestShared) {
      best = b;
      bestShared = shared;
    }
  }
  return best;
}

}  // namespace

KeyLetters::KeyLetters(QWidget* window) : QObject(window), window_(window) {
  qApp->installEventFilter(this);
}

KeyLetters::~KeyLetters() { qApp->removeEventFilter(this); }

QKeySequence KeyLetters::bracketedLetter(const QString& caption) {
  const qsizetype n = caption.size();
  // Needs at least "(X)" at the end; a caption containing '&' already marks its own mnemonic and
  // gets no key.
  if (n < 3 || caption[n - 3] != '(' || caption[n - 1] != ')' || caption.contains('&')) return {};
  const QChar letter = caption[n - 2].toUpper();
  if (letter < 'A' || letter > 'Z') return {};
  return QKeySequence(Qt::ALT | Qt::Key(Qt::Key_A + (letter.unicode() - 'A')));
}

bool KeyLetters::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Shortcut || !window_) return false;
  auto* shortcut = static_cast<QShortcutEvent*>(event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!shortcut->isAmbiguous() || !widget || widget->window() != window_) return false;
  QAbstractButton* button = buttonFor(window_, shortcut->key());
  if (!button) return false;
  button->animateClick();
  return true;
}

}  // namespace velmora::workstation
