#pragma once
// Settings kept in an XML file: values addressed by a slash path of element names and, for
// attributes, an attribute name. A missing value gives the caller's default; writing creates what
// is missing; only Save/SaveAs touch the disk (atomically, in UTF-8; a declaration the file had is
// kept with its encoding set to UTF-8, none is added). Texts are UTF-8.

#include <pugixml.hpp>
#include <stdexcept>
#include <string>

namespace velmora::video {

class SystemParamsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSystemParams {
 public:
  TSystemParams() = default;
  // Loads `fileName`; throws SystemParamsError when it is missing or does not parse.
  explicit TSystemParams(const std::string& fileName);
  virtual ~TSystemParams() = default;

  // Missing file: "<path> 文件没有找到,加载xml失败". A file that is not well-formed XML is
  // refused too ("<path> 文件格式错误,加载xml失败: <reason>") so a later save cannot replace
  // it with a nearly empty document.
  virtual void Load(const std::string& fileName);
  virtual void Save();
  virtual void SaveAs(const std::string& fileName);
  virtual pugi::xml_document& GetDocument() { return document_; }
  // Text of the first node the XPath expression selects, or the default (nothing is created).
  virtual std::string GetText(const std::string& xpath, const std::string& defaultValue);
  virtual void SetText(const std::string& path, const std::string& value);
  virtual pugi::xml_node FindOrCreateNode(const std::string& path);

  // The element is created in memory when missing.
  std::string ReadAttrString(const std::string& path, const std::string& name,
                             const std::string& defaultValue);
  // Throws SystemParamsError "'<text>' is not a valid integer value".
  int32_t ReadAttrInteger(const std::string& path, const std::string& name, int32_t defaultValue);
  void WriteAttrString(const std::string& path, const std::string& name, const std::string& value);
  void WriteAttrInteger(const std::string& path, const std::string& name, int32_t value);

  const std::string& fileName() const { return fileName_; }

 private:
  pugi::xml_node selectFirst(const std::string& xpath);

  pugi::xml_document document_;
  std::string fileName_;
};

// Decimal text with an optional sign, as the store converts it; throws SystemParamsError.
int32_t StrToInt(const std::string& text);

}  // namespace velmora::video
