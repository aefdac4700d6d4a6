/*
 * Installs Qt's Chinese catalogue plus a small translator for the file type names that the file
 * dialogs show, and makes Chinese the default locale. installQtTranslations loads qt_zh_CN from
 * the given folder or Qt's installed one. Only when that loads and installs does it add the
 * file-type translator, parented to the main translator so that deleting the main one deletes
 * both.
 */
#include "qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora::platform {
namespace {

// The file types the file dialogs show: Qt's Chinese catalogue has no entries for their context.
class FileTypeTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // Reported non-empty even though it loads no file, so Qt does not treat it as an empty
  // translator.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // An empty QString means no translation, so Qt moves on to other translators or keeps the
    // English source.
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText) return {};
    static const std::pair<const char*, const char*> kTypes[] = {
        {"Folder", "文件夹"},     {"File Folder", "文件夹"}, {"Drive", "驱动器"}, {"File", "文件"},
        {"Shortcut", "快捷方式"}, {"Alias", "替身"},         {"Unknown", "未知"},
    };
    // Example: context QAbstractFileIconProvider with "File Folder" yields 文件夹, and "Folder" maps
    // to the same text.
    for (const auto& [english, chinese] : kTypes)
      if (qstrcmp(sourceText, english) == 0) return QString::fromUtf8(chinese);
    return {};
  }
};

}  // namespace

QTranslator* installQtTranslations(const QString& folder) {
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // "qt_zh_CN" pulls in qtbase_zh_CN and the other modules' files.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // The load fails when no qt_zh_CN file is found in `from`. The translator is then deleted, and
  // nullptr tells the caller the texts stay in English.
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                        QStringLiteral("_"), from) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(new FileTypeTranslator(translator));
  return translator;
}

void useChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }

}  // namespace velmora::platform
