#include "core/system_params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <regex>
#include <span>

#include "core/atomic_file.h"
#include "core/gbk_text.h"
#include "core/utility.h"

namespace velmora::video {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The encoding named by the XML declaration at the start of `bytes`, lower case; "" when none.
std::string declaredEncoding(const std::string& bytes) {
  if (bytes.rfind("<?xml", 0) != 0) return {};
  size_t end = bytes.find("?>");
  std::string decl = bytes.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string::npos) return {};
  size_t quote = decl.find_first_of("\"'", at);
  if (quote == std::string::npos) return {};
  size_t close = decl.find(decl[quote], quote + 1);
  if (close == std::string::npos) return {};
  return lower(decl.substr(quote + 1, close - quote - 1));
}

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) {
  return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.';
}

void checkElementName(const std::string& name) {
  bool valid = !name.empty() && isNameStart(name[0]) &&
               std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(c); });
  if (!valid) throw SystemParamsError("此名称中不能包含该字符: '" + name + "'");
}

bool isText(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Calls `visit` for every node below `top` in document order; walks the tree without recursion,
// so any depth the parser accepts is handled.
template <typename Visit>
void forEachDescendant(const pugi::xml_node& top, Visit visit) {
  pugi::xml_node node = top.first_child();
  while (node) {
    visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != top && !node.next_sibling()) node = node.parent();
    if (node == top) break;
    node = node.next_sibling();
  }
}

// The text of the node and all it holds, in document order.
std::string nodeText(const pugi::xml_node& top) {
  if (isText(top)) return top.value();
  std::string text;
  forEachDescendant(top, [&](const pugi::xml_node& node) {
    if (isText(node)) text += node.value();
  });
  return text;
}

// UTF-8 made only of the characters XML allows (tab, line feed, carriage return, U+0020 and up
// without the surrogates, U+FFFE and U+FFFF).
bool xmlCharacters(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p;
    int more = c < 0x80             ? 0
               : (c & 0xE0) == 0xC0 ? 1
               : (c & 0xF0) == 0xE0 ? 2
               : (c & 0xF8) == 0xF0 ? 3
                                    : -1;
    if (more < 0) return false;
    if (more) c &= 0x3F >> more;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = c << 6 | (p[i] & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
        c == 0xFFFF || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
      return false;
    p += more + 1;
  }
  return true;
}

bool documentCharacters(const pugi::xml_document& document) {
  bool valid = true;
  forEachDescendant(document, [&](const pugi::xml_node& node) {
    valid = valid && xmlCharacters(node.name()) && xmlCharacters(node.value());
    for (pugi::xml_attribute a = node.first_attribute(); valid && a; a = a.next_attribute())
      valid = xmlCharacters(a.name()) && xmlCharacters(a.value());
  });
  return valid;
}

// version, encoding and standalone, each at most once and in that order, with values of their
// form; the version is required. Anything else would let the encoding be read from the wrong
// place, here or by the parser, and would not be XML.
bool validDeclaration(const pugi::xml_node& declaration) {
  if (std::strcmp(declaration.first_attribute().name(), "version") != 0) return false;
  static const std::regex kVersion("1\\.[0-9]+"), kEncoding("[A-Za-z][A-Za-z0-9._-]*"),
      kStandalone("yes|no");
  const std::pair<const char*, const std::regex*> fields[] = {
      {"version", &kVersion}, {"encoding", &kEncoding}, {"standalone", &kStandalone}};
  size_t next = 0;
  for (pugi::xml_attribute a = declaration.first_attribute(); a; a = a.next_attribute()) {
    while (next < std::size(fields) && std::strcmp(a.name(), fields[next].first) != 0) ++next;
    if (next == std::size(fields) || !std::regex_match(a.value(), *fields[next].second))
      return false;
    ++next;
  }
  return true;
}

// Hands pugixml's output to the file and keeps the first failure (pugixml's writer interface
// has no way to report one).
class FileXmlWriter : public pugi::xml_writer {
 public:
  explicit FileXmlWriter(platform::AtomicFileWriter& file) : file_(file) {}
  void write(const void* data, size_t size) override {
    if (!failure.empty()) return;
    try {
      if (!file_.write(std::span(static_cast<const uint8_t*>(data), size))) failure = file_.error();
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
  }
  std::string failure;

 private:
  platform::AtomicFileWriter& file_;
};

// Counts what pugixml would write.
class CountingXmlWriter : public pugi::xml_writer {
 public:
  void write(const void*, size_t size) override { bytes += size; }
  uint64_t bytes = 0;
};

// Indented output, 2 spaces a level, unless the indentation would outweigh the document itself
// (deep nesting: 10,000 levels would add 100 MB): then it is written without added whitespace,
// so the file stays within a small multiple of the document.
unsigned saveFlags(const pugi::xml_document& document) {
  const unsigned raw = pugi::format_raw | pugi::format_no_declaration;
  CountingXmlWriter counter;
  document.save(counter, "", raw, pugi::encoding_utf8);
  uint64_t indentation = 0;
  size_t depth = 0;
  pugi::xml_node node = document.first_child();
  // Depth-first without recursion; each element is indented on its opening and closing lines.
  while (node) {
    if (node.type() == pugi::node_element) indentation += 4 * depth;
    if (indentation > counter.bytes) break;
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (node != document && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node == document) break;
    node = node.next_sibling();
  }
  return indentation <= counter.bytes ? pugi::format_default | pugi::format_no_declaration : raw;
}

// Where a save of `fileName` goes: a symbolic link is followed, so that the file it points at
// is replaced and the link stays (renaming over the link would replace the link itself).
std::filesystem::path savedPath(const std::filesystem::path& fileName) {
  std::filesystem::path path = fileName;
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
    std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
  // One optional sign, then decimal digits only.
  size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  bool valid = digits < text.size() && std::all_of(text.begin() + digits, text.end(),
                                                   [](unsigned char c) { return std::isdigit(c); });
  int32_t value = 0;
  if (valid) {
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), value);
    valid = ec == std::errc() && ptr == text.data() + text.size();
  }
  if (!valid) throw SystemParamsError("'" + text + "' is not a valid integer value");
  return value;
}

TSystemParams::TSystemParams(const std::string& fileName) { Load(fileName); }

void TSystemParams::Load(const std::string& fileName) {
  fileName_ = fileName;
  std::optional<std::string> bytes;
  try {
    bytes = platform::readFileIfExists(fileName);
  } catch (const std::system_error&) {
  }
  if (!bytes || std::filesystem::is_directory(fileName))
    throw SystemParamsError(fileName + " 文件没有找到,加载xml失败");
  std::string encoding = declaredEncoding(*bytes);
  std::string text = *bytes;
  pugi::xml_encoding parseEncoding = pugi::encoding_auto;
  if (encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030" || encoding == "cp936") {
    try {
      text = platform::gbkToUtf8(*bytes);
    } catch (const platform::TextConversionError& e) {
      throw SystemParamsError(fileName + " 文件格式错误,加载xml失败: " + e.what());
    }
    parseEncoding = pugi::encoding_utf8;
  }
  pugi::xml_document loaded;
  pugi::xml_parse_result result = loaded.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, parseEncoding);
  if (!result)
    throw SystemParamsError(fileName + " 文件格式错误,加载xml失败: " + result.description() +
                            " (offset " + std::to_string(result.offset) + ")");
  // The parser takes several top-level elements and any declaration; XML allows neither.
  int roots = 0;
  for (pugi::xml_node node = loaded.first_child(); node; node = node.next_sibling()) {
    roots += node.type() == pugi::node_element;
    if (node.type() == pugi::node_declaration && !validDeclaration(node))
      throw SystemParamsError(fileName + " 文件格式错误,加载xml失败: bad XML declaration");
  }
  if (roots > 1)
    throw SystemParamsError(fileName + " 文件格式错误,加载xml失败: more than one root element");
  if (!documentCharacters(loaded))
    throw SystemParamsError(fileName +
                            " 文件格式错误,加载xml失败: a character XML does not allow, or bytes "
                            "not in the declared encoding");
  document_.reset(loaded);
}

void TSystemParams::Save() { SaveAs(fileName_); }

void TSystemParams::SaveAs(const std::string& fileName) {
  // A declaration the file came with is kept and names the encoding written; none is added.
  pugi::xml_node declaration = document_.first_child();
  if (declaration.type() == pugi::node_declaration) {
    if (!declaration.attribute("encoding"))
      declaration.insert_attribute_after("encoding", declaration.attribute("version"));
    if (!declaration.attribute("encoding")) declaration.append_attribute("encoding");
    declaration.attribute("encoding") = "UTF-8";
  }
  // Streamed into the file; every write is checked, and only a complete file replaces the old.
  std::string failure;
  try {
    platform::AtomicFileWriter file;
    if (file.open(savedPath(fileName))) {
      FileXmlWriter out(file);
      document_.save(out, "  ", saveFlags(document_), pugi::encoding_utf8);
      if (!out.failure.empty())
        failure = out.failure;
      else if (!file.commit())
        failure = file.error();
    } else {
      failure = file.error();
    }
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  if (!failure.empty()) throw SystemParamsError("cannot save " + fileName + ": " + failure);
}

pugi::xml_node TSystemParams::selectFirst(const std::string& xpath) {
  try {
    return document_.select_node(xpath.c_str()).node();
  } catch (const pugi::xpath_exception& e) {
    throw SystemParamsError(e.what());
  }
}

std::string TSystemParams::GetText(const std::string& xpath, const std::string& defaultValue) {
  pugi::xpath_node found;
  try {
    found = document_.select_node(xpath.c_str());
  } catch (const pugi::xpath_exception& e) {
    throw SystemParamsError(e.what());
  }
  if (found.attribute()) return found.attribute().value();
  if (!found.node()) return defaultValue;
  return nodeText(found.node());
}

void TSystemParams::SetText(const std::string& path, const std::string& value) {
  pugi::xml_node node = selectFirst(path);
  if (!node) node = FindOrCreateNode(path);
  while (node.first_child()) node.remove_child(node.first_child());
  if (!value.empty()) node.append_child(pugi::node_pcdata).set_value(value.c_str());
}

pugi::xml_node TSystemParams::FindOrCreateNode(const std::string& path) {
  std::vector<std::string> parts;
  SplitString(path, '/', parts);
  if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
  for (const std::string& part : parts) checkElementName(part);
  if (parts.empty()) throw SystemParamsError("此名称中不能包含该字符: ''");
  pugi::xml_node root = document_.document_element();
  if (root && root.name() != parts.front())
    throw SystemParamsError(std::string("已经有一个根元素") + root.name() +
                            "了，不能再加一个不同的根" + parts.front());
  pugi::xml_node current = root;
  std::string prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    prefix += "/" + parts[i];
    pugi::xml_node node = selectFirst(prefix);
    if (!node)
      node = (i == 0 ? document_.append_child(parts[i].c_str())
                     : current.append_child(parts[i].c_str()));
    current = node;
  }
  return current;
}

std::string TSystemParams::ReadAttrString(const std::string& path, const std::string& name,
                                          const std::string& defaultValue) {
  pugi::xml_node element = FindOrCreateNode(path);
  pugi::xml_attribute attribute = element.attribute(name.c_str());
  return attribute ? attribute.value() : defaultValue;
}

int32_t TSystemParams::ReadAttrInteger(const std::string& path, const std::string& name,
                                       int32_t defaultValue) {
  return StrToInt(ReadAttrString(path, name, std::to_string(defaultValue)));
}

void TSystemParams::WriteAttrString(const std::string& path, const std::string& name,
                                    const std::string& value) {
  checkElementName(name);
  pugi::xml_node element = selectFirst(path);
  if (!element) element = FindOrCreateNode(path);
  pugi::xml_attribute attribute = element.attribute(name.c_str());
  if (!attribute) attribute = element.append_attribute(name.c_str());
  attribute.set_value(value.c_str());
}

void TSystemParams::WriteAttrInteger(const std::string& path, const std::string& name,
                                     int32_t value) {
  WriteAttrString(path, name, std::to_string(value));
}

}  // namespace velmora::video
