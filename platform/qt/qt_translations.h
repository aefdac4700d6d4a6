#pragma once
// Qt's own texts (file and print dialogs, standard buttons) in Chinese.

#include <QString>

class QTranslator;

namespace velmora::platform {

// Loads Qt's zh_CN translations from `folder` (empty: Qt's installed translations folder) and
// installs them in the running application (which owns the translator). nullptr when none could
// be loaded; the texts then stay in English.
QTranslator* installQtTranslations(const QString& folder = {});

}  // namespace velmora::platform
