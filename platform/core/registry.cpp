/*
 * Emulates a registry with one text file, or hive, per root, located by hiveFile through
 * environment variables and configuration folders. Every call builds a Hive that reads and parses
 * the whole file into keys and values. Changing calls first take a lock file beside the hive, then
 * edit the parsed keys and save the whole file atomically. Registry itself keeps only the root,
 * the current key path and a read-only flag. Relative paths resolve against the current key, and
 * every operation sees the file as it is at that moment. Key paths and value names compare
 * case-insensitively.
 */
#include "core/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/text_util.h"

namespace velmora::platform {
namespace {

// The required first line of every hive; parse rejects a file whose first line differs.
constexpr std::string_view kHeader = "VELMORA REGISTRY 1";

// number is meaningful only for Integer values and text only for String values. The empty name is
// the default value, written as '@' in the file.
struct Value {
  std::string name;
  RegistryValueType type = RegistryValueType::String;
  std::string text;
  int32_t number = 0;
};

// path is the full path from the root, with '\' between segments, spelled as first created.
struct Key {
  std::string path;
  std::vector<Value> values;

  Value* find(std::string_view name) {
    for (Value& v : values)
      if (equalsIgnoreCase(v.name, name)) return &v;
    return nullptr;
  }
};

// Escaping keeps every value on one line and is reversed exactly by unquote. For example, a"b
// followed by a newline becomes "a\"b\n" with the quotes.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text at `pos`, leaving `pos` after the closing quote.
std::optional<std::string> unquote(std::string_view line, size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      // A backslash at the very end, or an unknown escape, makes the line count as damaged.
      if (++pos >= line.size()) return std::nullopt;
      switch (line[pos]) {
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        default:
          return std::nullopt;
      }
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

// An exclusive lock held from reading a hive to saving it, so that two processes changing one
// hive keep both changes. The lock is a file beside the hive: the hive itself is replaced by a
// rename on every save. Without rights to create it (a machine hive for a normal user) nothing is
// locked, and the save fails as it would anyway.
class HiveLock {
 public:
  explicit HiveLock(const std::filesystem::path& hive) {
    std::error_code ec;
    // The folder is created first so the lock file can exist before the hive does. Failure is
    // ignored here and shows up as an unopened, unlocked file.
    std::filesystem::create_directories(hive.parent_path(), ec);
    const std::string path = hive.string() + ".lock";
    // O_NOFOLLOW makes the open fail rather than follow a symbolic link placed as the lock file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) return;
    // flock is retried when a signal interrupts it. Any other failure leaves the hive unlocked
    // instead of throwing.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  int fd_ = -1;
};

enum class HiveAccess { Read, Change };

class Hive {
 public:
  explicit Hive(RegistryRoot root, HiveAccess access = HiveAccess::Read)
      : file_(Registry::hiveFile(root)) {
    // The lock is taken before reading, so no other locking process can change the file between
    // this read and the save.
    if (access == HiveAccess::Change) lock_.emplace(file_);
    std::optional<std::string> data;
    try {
      data = readFileIfExists(file_);
    } catch (const std::system_error& e) {
      // A folder that is not one (ENOTDIR) cannot hold a hive: read as empty, writes fail.
      if (e.code() != std::errc::not_a_directory) throw RegistryError(e.what());
    }
    if (data) parse(*data);
  }

  Key* find(std::string_view path) {
    for (Key& k : keys_)
      if (equalsIgnoreCase(k.path, path)) return &k;
    return nullptr;
  }

  // Creates `path` and its missing parents; returns the key.
  Key& create(std::string_view path) {
    // The search starts at pos + 1, so each pass extends the prefix by one segment. "A\B\C" visits
    // "A", "A\B" and "A\B\C", and adds each one that is missing. An empty path creates the root
    // key "".
    size_t pos = 0;
    Key* key = nullptr;
    while (pos != std::string_view::npos) {
      pos = path.find('\\', pos + 1);
      std::string_view prefix = path.substr(0, pos);
      key = find(prefix);
      if (!key) {
        keys_.push_back(Key{std::string(prefix), {}});
        key = &keys_.back();
      }
    }
    return *key;
  }

  // True only for strict descendants: parent "A" matches "a\B" but not "AB" or "A". Under the
  // empty root, every non-empty path counts.
  static bool isUnder(std::string_view path, std::string_view parent) {
    if (parent.empty()) return !path.empty();
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           equalsIgnoreCase(path.substr(0, parent.size()), parent);
  }

  std::vector<Key>& keys() { return keys_; }

  // Keys are written in vector order, so newly created keys appear at the end. Each key is a blank
  // line, then "[path]", then one name=value line per value.
  void save() const {
    std::string data(kHeader);
    data += '\n';
    for (const Key& k : keys_) {
      data += "\n[" + k.path + "]\n";
      for (const Value& v : k.values) {
        data += v.name.empty() ? std::string("@") : quote(v.name);
        data += '=';
        if (v.type == RegistryValueType::Integer) {
          char hex[16];
          // Integers are stored as their 32-bit pattern in eight lowercase hex digits, so -1 is
          // written as dword:ffffffff.
          std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(v.number));
          data += std::string("dword:") + hex;
        } else {
          data += quote(v.text);
        }
        data += '\n';
      }
    }
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // A folder that cannot be created ends the save before any write.
    if (ec)
      throw RegistryError("cannot create the registry folder " + file_.parent_path().string() +
                          ": " + ec.message());
    try {
      writeFileAtomically(file_, data);
    } catch (const std::system_error& e) {
      throw RegistryError(e.what());
    }
  }

 private:
  [[noreturn]] void bad(size_t lineNo) const {
    throw RegistryError("registry file " + file_.string() + " is damaged at line " +
                        std::to_string(lineNo));
  }

  void parse(std::string_view data) {
    size_t lineNo = 0;
    Key* key = nullptr;
    while (!data.empty()) {
      size_t nl = data.find('\n');
      std::string_view line = data.substr(0, nl);
      data = nl == std::string_view::npos ? std::string_view{} : data.substr(nl + 1);
      // Both LF and CR LF line ends are accepted.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNo;
      if (lineNo == 1) {
        if (line != kHeader) bad(lineNo);
        continue;
      }
      if (line.empty()) continue;
      if (line.front() == '[') {
        if (line.back() != ']') bad(lineNo);
        std::string_view path = line.substr(1, line.size() - 2);
        key = find(path);
        // A repeated header merges into the same key, and create also adds any parents the file
        // lacks.
        if (!key) key = &create(path);
        continue;
      }
      // A value line before any header makes the file damaged.
      if (!key) bad(lineNo);
      Value value;
      size_t pos = 0;
      if (line.front() == '@') {
        pos = 1;
      } else {
        auto name = unquote(line, pos);
        if (!name) bad(lineNo);
        value.name = *name;
      }
      if (pos >= line.size() || line[pos] != '=') bad(lineNo);
      ++pos;
      std::string_view rest = line.substr(pos);
      if (rest.starts_with("dword:")) {
        rest.remove_prefix(6);
        // Exactly eight hex digits are required. strtoul followed by the cast restores the bit
        // pattern, so ffffffff reads back as -1.
        if (rest.size() != 8 ||
            rest.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
          bad(lineNo);
        value.type = RegistryValueType::Integer;
        value.number = static_cast<int32_t>(std::strtoul(std::string(rest).c_str(), nullptr, 16));
      } else {
        auto text = unquote(line, pos);
        // A string value must be quoted, and nothing may follow its closing quote.
        if (!text || pos != line.size()) bad(lineNo);
        value.text = *text;
      }
      // A value name repeated within a key keeps its first spelling but takes the later line's
      // data.
      if (Value* old = key->find(value.name))
        *old = std::move(value);
      else
        key->values.push_back(std::move(value));
    }
  }

  std::filesystem::path file_;
  std::optional<HiveLock> lock_;
  std::vector<Key> keys_;
};

std::filesystem::path configHome() {
  // An empty variable counts as unset. The fallback order is XDG_CONFIG_HOME, then $HOME/.config,
  // then .config in the working folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config";
  return std::filesystem::current_path() / ".config";
}

// Normalises a key path: separators collapsed, no leading or trailing "\".
std::optional<std::string> normalise(std::string_view path) {
  std::string out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t next = path.find('\\', pos);
    std::string_view part =
        path.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out += part;
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return out;
}

}  // namespace

Registry::Registry(RegistryRoot root) : root_(root) {}

void Registry::setRootKey(RegistryRoot root) {
  root_ = root;
  // The current path belonged to the old root, so the new root starts at its own top.
  closeKey();
}

std::filesystem::path Registry::hiveFile(RegistryRoot root) {
  const char* variable = nullptr;
  const char* name = nullptr;
  std::filesystem::path folder;
  switch (root) {
    case RegistryRoot::CurrentUser:
      variable = "VELMORA_REGISTRY_HKCU", name = "HKEY_CURRENT_USER.reg";
      folder = configHome() / "velmora" / "registry";
      break;
    case RegistryRoot::LocalMachine:
      variable = "VELMORA_REGISTRY_HKLM", name = "HKEY_LOCAL_MACHINE.reg";
      folder = "/var/lib/velmora/registry";
      break;
    case RegistryRoot::ClassesRoot:
      variable = "VELMORA_REGISTRY_HKCR", name = "HKEY_CLASSES_ROOT.reg";
      folder = configHome() / "velmora" / "registry";
      break;
  }
  // A root's own variable wins, then VELMORA_REGISTRY_ROOT for all roots, then the default folder.
  // The file name never changes: with VELMORA_REGISTRY_ROOT=/tmp/r, CurrentUser uses
  // /tmp/r/HKEY_CURRENT_USER.reg.
  if (const char* own = std::getenv(variable); own && *own)
    folder = own;
  else if (const char* all = std::getenv("VELMORA_REGISTRY_ROOT"); all && *all)
    folder = all;
  return folder / name;
}

std::string Registry::resolve(std::string_view path) const {
  // A leading '\' makes the path absolute; otherwise it is joined to the current key, so "B" under
  // current "A" becomes "A\B".
  if (!path.starts_with('\\') && !current_.empty()) return current_ + "\\" + std::string(path);
  return std::string(path);
}

// The root always opens. An existing key becomes current with its stored spelling, and a missing
// one is created and saved only when canCreate is set. Any RegistryError, from a damaged file or a
// failed save, returns false and leaves the current key as it was.
bool Registry::openKey(std::string_view path, bool canCreate) {
  auto full = normalise(resolve(path));
  if (!full) return false;
  try {
    Hive hive(root_, canCreate ? HiveAccess::Change : HiveAccess::Read);
    if (full->empty()) {
      current_.clear();
    } else if (Key* key = hive.find(*full)) {
      current_ = key->path;
    } else {
      if (!canCreate) return false;
      current_ = hive.create(*full).path;
      hive.save();
    }
  } catch (const RegistryError&) {
    return false;
  }
  readOnly_ = false;
  return true;
}

bool Registry::openKeyReadOnly(std::string_view path) {
  // The lookup never creates a key. The flag set afterwards makes writes and deleteValue refuse.
  if (!openKey(path, false)) return false;
  readOnly_ = true;
  return true;
}

void Registry::closeKey() {
  current_.clear();
  readOnly_ = false;
}

bool Registry::keyExists(std::string_view path) const {
  auto full = normalise(resolve(path));
  if (!full) return false;
  // The root always exists, even before any hive file does.
  if (full->empty()) return true;
  try {
    Hive hive(root_);
    return hive.find(*full) != nullptr;
  } catch (const RegistryError&) {
    return false;
  }
}

// Removes the key together with all its descendants. The root cannot be deleted, and false means
// nothing matched or the hive could not be read or saved.
bool Registry::deleteKey(std::string_view path) {
  auto full = normalise(resolve(path));
  if (!full || full->empty()) return false;
  try {
    Hive hive(root_, HiveAccess::Change);
    auto& keys = hive.keys();
    size_t before = keys.size();
    std::erase_if(keys, [&](const Key& k) {
      return equalsIgnoreCase(k.path, *full) || Hive::isUnder(k.path, *full);
    });
    if (keys.size() == before) return false;
    hive.save();
  } catch (const RegistryError&) {
    return false;
  }
  return true;
}

std::vector<std::string> Registry::getKeyNames() const {
  std::vector<std::string> names;
  // Unlike openKey, this lets RegistryError from a damaged hive reach the caller.
  Hive hive(root_);
  for (const Key& k : hive.keys()) {
    if (!Hive::isUnder(k.path, current_)) continue;
    std::string_view rest =
        std::string_view(k.path).substr(current_.empty() ? 0 : current_.size() + 1);
    // Only direct children are listed: with current "A", keys "A\B" and "A\B\C" give just "B".
    if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

bool Registry::valueExists(std::string_view name) const {
  return getDataType(name) != RegistryValueType::None;
}

RegistryValueType Registry::getDataType(std::string_view name) const {
  Hive hive(root_);
  Key* key = current_.empty() ? hive.find("") : hive.find(current_);
  // None covers both a missing key and a missing value.
  if (!key) return RegistryValueType::None;
  Value* v = key->find(name);
  return v ? v->type : RegistryValueType::None;
}

std::vector<std::string> Registry::getValueNames() const {
  std::vector<std::string> names;
  Hive hive(root_);
  // Names come in file order, and the default value appears as "".
  if (Key* key = hive.find(current_))
    for (const Value& v : key->values) names.push_back(v.name);
  return names;
}

bool Registry::deleteValue(std::string_view name) {
  if (readOnly_) return false;
  try {
    Hive hive(root_, HiveAccess::Change);
    Key* key = hive.find(current_);
    // A missing key or value returns false without saving the file.
    if (!key || !key->find(name)) return false;
    std::erase_if(key->values, [&](const Value& v) { return equalsIgnoreCase(v.name, name); });
    hive.save();
  } catch (const RegistryError&) {
    return false;
  }
  return true;
}

std::string Registry::readString(std::string_view name) const {
  Hive hive(root_);
  Key* key = hive.find(current_);
  Value* v = key ? key->find(name) : nullptr;
  // A missing value reads as "", but a value of another type throws.
  if (!v) return {};
  if (v->type != RegistryValueType::String)
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  return v->text;
}

int32_t Registry::readInteger(std::string_view name) const {
  Hive hive(root_);
  Key* key = hive.find(current_);
  Value* v = key ? key->find(name) : nullptr;
  // Unlike readString, a missing integer throws instead of giving a default.
  if (!v) throw RegistryError("Failed to get data for '" + std::string(name) + "'");
  if (v->type != RegistryValueType::Integer)
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  return v->number;
}

bool Registry::readBool(std::string_view name) const { return readInteger(name) != 0; }

namespace {

// Shared by every write. It takes the lock, re-reads the hive and stores the value. The root key
// is created on demand because it has no header until a value is stored there. Any other key must
// still exist, since another process may have deleted it after openKey.
void store(RegistryRoot root, const std::string& path, bool readOnly, std::string_view name,
           Value value) {
  const std::string failed = "Failed to set data for '" + std::string(name) + "'";
  if (readOnly) throw RegistryError(failed + ": the key is open read-only");
  Hive hive(root, HiveAccess::Change);
  Key* key = path.empty() ? &hive.create("") : hive.find(path);
  if (!key) throw RegistryError(failed + ": the key no longer exists");
  value.name = std::string(name);
  if (Value* old = key->find(name)) {
    // An existing value keeps its stored name spelling when replaced; its type may change.
    value.name = old->name;
    *old = std::move(value);
  } else {
    key->values.push_back(std::move(value));
  }
  try {
    hive.save();
  } catch (const RegistryError& e) {
    // Save failures keep the value's name in the message.
    throw RegistryError(failed + ": " + e.what());
  }
}

}  // namespace

void Registry::writeString(std::string_view name, std::string_view text) {
  Value v;
  v.type = RegistryValueType::String;
  v.text = std::string(text);
  store(root_, current_, readOnly_, name, std::move(v));
}

void Registry::writeInteger(std::string_view name, int32_t number) {
  Value v;
  v.type = RegistryValueType::Integer;
  v.number = number;
  store(root_, current_, readOnly_, name, std::move(v));
}

// Stored as the integers 1 and 0, so readBool and readInteger both read them back.
void Registry::writeBool(std::string_view name, bool value) { writeInteger(name, value ? 1 : 0); }

}  // namespace velmora::platform
