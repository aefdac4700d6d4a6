#pragma once
// Qt's own texts (file and print dialogs, standard buttons) in Chinese, and the program's locale
// (calendars, month and day names) Chinese whatever the system's locale is.

#include <QString>

class QTranslator;

namespace velmora::platform {

// Loads Qt's zh_CN translations from `folder` (empty: Qt's installed translations folder) and
// installs them in the running application (which owns the translator), with the file types
// ("文件夹", "驱动器") the catalogue lacks. nullptr when none could be loaded; the texts then stay
// in English. Deleting the translator uninstalls both.
QTranslator* installQtTranslations(const QString& folder = {});

// Makes zh_CN the default locale of every widget created from now on.
void useChineseLocale();

}  // namespace velmora::platform
