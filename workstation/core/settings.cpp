/*
 * Reads, checks and writes the workstation's per-user registry values, and reads the host's
 * machine-wide paths. Each read helper returns its fallback unless the value exists with the
 * expected type, so a missing or mistyped value keeps its default. The settings page goes through
 * checkSettingsForm, which turns the form's strings into settings or a message for the user, and
 * then through saveWorkstationSettings. loadHostSettings starts from paths under the application
 * folder and replaces each one that the machine key holds as a string.
 */
#include "workstation/core/settings.h"

#include <exception>

#include "core/registry.h"
#include "workstation/core/case_folders.h"

namespace velmora::workstation {

namespace {

using platform::Registry;
using platform::RegistryRoot;
using platform::RegistryValueType;

QString readString(const Registry& reg, const char* name, const QString& fallback) {
  // A value of another type, or no value at all, gives the fallback rather than a conversion.
  if (reg.getDataType(name) != RegistryValueType::String) return fallback;
  return QString::fromStdString(reg.readString(name));
}

int readInteger(const Registry& reg, const char* name, int fallback) {
  if (reg.getDataType(name) != RegistryValueType::Integer) return fallback;
  return reg.readInteger(name);
}

bool readBool(const Registry& reg, const char* name, bool fallback) {
  // Booleans are kept as integers, so an Integer type is required here too.
  if (reg.getDataType(name) != RegistryValueType::Integer) return fallback;
  return reg.readBool(name);
}

std::optional<int> parseInteger(const QString& text) {
  bool ok = false;
  // Surrounding blanks are ignored: " 12 " gives 12. Empty or non-numeric text gives nullopt.
  const int value = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

std::string fontSizeOutOfRangeMessage(int size) {
  return "字号 " + std::to_string(size) + " 超出范围,请输入 " + std::to_string(kMinEditFontSize) +
         " 到 " + std::to_string(kMaxEditFontSize) + " 之间的字号!";
}

LoadedSettings loadWorkstationSettings() {
  LoadedSettings loaded;
  Registry reg(RegistryRoot::CurrentUser);
  bool opened = false;
  try {
    // true creates the key when it is absent. A registry exception counts as not opened.
    opened = reg.openKey(kSettingsKey, true);
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) {
    // Here the values are zero, empty or false rather than the struct's defaults, and keyOpened
    // stays false.
    loaded.values = WorkstationSettings{0, {}, {}, false, false, false, 0, false};
    return loaded;
  }
  loaded.keyOpened = true;
  // Each read passes the field's current value as its fallback, so a missing value keeps the
  // struct default.
  WorkstationSettings& s = loaded.values;
  try {
    s.editFontSize = readInteger(reg, "EditFontSize", s.editFontSize);
    s.paper = readString(reg, "纸张", s.paper);
    s.hospitalName = readString(reg, "医院名称", s.hospitalName);
    s.notShowWord = readBool(reg, "NotShowWord", s.notShowWord);
    s.printViewWord = readBool(reg, "PrintView_word", s.printViewWord);
    s.autoExitWord = readBool(reg, "AutoExitWord", s.autoExitWord);
    s.exitWordDelayTimes = readInteger(reg, "ExitWordDelayTimes", s.exitWordDelayTimes);
    s.useVideoCap = readBool(reg, "UseVideoCap", s.useVideoCap);
  } catch (const std::exception&) {
    // a hive that went unreadable meanwhile: what was read stays, the rest keeps its default
  }
  return loaded;
}

Result<WorkstationSettings> checkSettingsForm(const SettingsForm& form) {
  if (form.hospitalName.isEmpty()) return failure("医院名称为空,请重新输入!");
  if (form.paper.isEmpty()) return failure("请选择打印纸张!");
  const auto delay = parseInteger(form.exitWordDelayTimes);
  // A delay of 0 is accepted. Negative or unparsable text is rejected with the typed text quoted
  // back.
  if (!delay || *delay < 0)
    return failure("'" + form.exitWordDelayTimes.toStdString() + "' 不是有效的等待秒数");
  const auto fontSize = parseInteger(form.editFontSize);
  // Sizes of 0 or less get the invalid message before the range check, so 0 reads as invalid
  // rather than out of range.
  if (!fontSize || *fontSize <= 0)
    return failure("'" + form.editFontSize.toStdString() + "' 不是有效的字号");
  // Example: 5 and 73 fail with the range message, while 6 and 72 pass.
  if (*fontSize < kMinEditFontSize || *fontSize > kMaxEditFontSize)
    return failure(fontSizeOutOfRangeMessage(*fontSize));
  WorkstationSettings s;
  s.hospitalName = form.hospitalName;
  s.paper = form.paper;
  s.notShowWord = form.notShowWord;
  s.printViewWord = form.printViewWord;
  s.autoExitWord = form.autoExitWord;
  s.exitWordDelayTimes = *delay;
  s.editFontSize = *fontSize;
  s.useVideoCap = form.useVideoCap;
  return s;
}

Result<void> saveWorkstationSettings(const WorkstationSettings& s) {
  try {
    Registry reg(RegistryRoot::CurrentUser);
    // An exception in any write below becomes a failure with its message. Values already written
    // by then stay written.
    if (!reg.openKey(kSettingsKey, true)) return failure("cannot open the settings key");
    reg.writeString("医院名称", s.hospitalName.toStdString());
    reg.writeString("纸张", s.paper.toStdString());
    reg.writeBool("NotShowWord", s.notShowWord);
    reg.writeBool("PrintView_word", s.printViewWord);
    reg.writeBool("AutoExitWord", s.autoExitWord);
    reg.writeInteger("ExitWordDelayTimes", s.exitWordDelayTimes);
    reg.writeInteger("EditFontSize", s.editFontSize);
    reg.writeBool("UseVideoCap", s.useVideoCap);
    return {};
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

std::string hostDatabaseMissingMessage(const QString& file) {
  return "velmora数据库不存存,请重新设定\n" + file.toStdString() +
         " 不存在 (位置由 HKLM \\software\\Velmora Medical\\Velmora\\settings 的 Database Dir "
         "指定,未设定时为程序目录下的 db 目录)";
}

HostSettings loadHostSettings(const QString& appPath) {
  // The defaults come first, so an unopened key, a missing value or an exception leaves them in
  // place, wholly or in part.
  HostSettings host{joinPath(appPath, QStringLiteral("db/DICOMdb.mdb")),
                    joinPath(appPath, QStringLiteral("RepImg/dcm"))};
  try {
    Registry reg(RegistryRoot::LocalMachine);
    // Creating the key needs rights a user rarely has; reading an existing one does not.
    if (!reg.openKey(kHostSettingsKey, true) && !reg.openKeyReadOnly(kHostSettingsKey)) return host;
    // Database Dir names a folder and gets the file name appended to it, while Storage Dir is used
    // as it stands.
    if (reg.getDataType("Database Dir") == RegistryValueType::String)
      host.databaseFile = joinPath(QString::fromStdString(reg.readString("Database Dir")),
                                   QStringLiteral("DICOMdb.mdb"));
    if (reg.getDataType("Storage Dir") == RegistryValueType::String)
      host.imageStore = QString::fromStdString(reg.readString("Storage Dir"));
  } catch (const std::exception&) {
  }
  return host;
}

}  // namespace velmora::workstation
