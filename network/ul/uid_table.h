#pragma once
// The table of every UID the network control knows, indexed by small integers: the
// Verification and storage SOP classes, the transfer syntaxes and the own AE title.

#include <array>
#include <string>
#include <string_view>

namespace velmora::network {

class UidTable {
 public:
  static constexpr int kVerification = 1;
  static constexpr int kFirstStorage = 2;
  static constexpr int kLastStorage = 35;
  static constexpr int kTransferSyntaxBase = 2000;  // entry 2000 + code
  static constexpr int kFirstTransferSyntaxCode = 1;
  static constexpr int kLastTransferSyntaxCode = 22;
  static constexpr int kOwnAeTitle = 2201;
  static constexpr int kSize = 2201;

  UidTable();

  // Entry `index`; empty for an unlisted index or one outside 1 to 2201.
  const std::string& operator[](int index) const;

  void setOwnAeTitle(std::string title) { entries_[kOwnAeTitle] = std::move(title); }
  const std::string& ownAeTitle() const { return entries_[kOwnAeTitle]; }

  // Entry of transfer syntax code 1 to 22; empty for any other code.
  const std::string& transferSyntaxUid(int code) const;

  // Code of the first transfer syntax entry equal to `uid` as a whole string, 0 when none.
  int transferSyntaxCode(std::string_view uid) const;

  // Index 1 to 35 of the SOP class entry equal to `uid`, 0 when none.
  int abstractSyntaxIndex(std::string_view uid) const;

 private:
  std::array<std::string, kSize + 1> entries_;
};

// A text cut at its first NUL and stripped of leading and trailing blanks (a text of blanks
// only stays one blank).
std::string trimUidText(std::string_view text);

}  // namespace velmora::network
