#pragma once
// The about box of the controls: a modal dialog with the product name, its version, the maker's
// web and mail addresses as links, and an OK button. The addresses are settings, empty by
// default; an empty address shows no link and opens nothing.

#include <QDialog>
#include <QString>

class QLabel;

namespace velmora::platform {

struct AboutBoxInfo {
  QString title = QStringLiteral("About");
  QString productName;  // "Sorvane", "Tessaro"
  QString version = QStringLiteral("Pro 1.0");
  QString webAddress;   // opened in the browser
  QString mailAddress;  // opened as a mailto: link
};

// The maker's addresses from the settings (registry HKEY_CURRENT_USER, key
// "Software\Velmora\About", string values "WebAddress" and "MailAddress"); empty when unset.
AboutBoxInfo aboutBoxSettings(const QString& productName);

class AboutBox : public QDialog {
 public:
  explicit AboutBox(const AboutBoxInfo& info, QWidget* parent = nullptr);

  QLabel* webLabel() const { return web_; }
  QLabel* mailLabel() const { return mail_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void openLink(QLabel* label);

  AboutBoxInfo info_;
  QLabel* web_;
  QLabel* mail_;
};

// Shows the about box modally and frees it when it closes.
void showAboutBox(const AboutBoxInfo& info, QWidget* parent = nullptr);

}  // namespace velmora::platform
