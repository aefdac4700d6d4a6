#pragma once
// The GUI's message sink: a modal QMessageBox with the Chinese button texts of the system.

#include <QPointer>
#include <QWidget>

#include "core/message_sink.h"

namespace velmora::platform {

class QtMessageSink : public MessageSink {
 public:
  // Boxes are centred on `parent` (or the active window when none is given).
  explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  MessageAnswer show(const Message& message) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace velmora::platform
