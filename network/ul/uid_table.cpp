/*
 * Builds a fixed table of UID strings once, in the constructor, and answers lookups from it. Entry
 * 1 is Verification, entries 2 to 35 are the storage classes built from one root plus a suffix,
 * and entries 2001 to 2022 are the transfer syntaxes. Every other slot up to 2201 stays an empty
 * string until set. Forward lookups check their bounds and return a shared empty string when out
 * of range. Reverse lookups scan their range in order.
 */
#include "ul/uid_table.h"

namespace velmora::network {

namespace {

constexpr std::string_view kStorageRoot = "1.2.840.10008.5.1.4.1.1";

// Suffixes of the storage SOP classes, entries 2 to 35 in order.
constexpr std::array<std::string_view, 34> kStorageSuffixes = {
    ".1",     ".2",     ".4",     ".20",    ".6.1",    ".3.1",    ".7",      ".12.1",   ".12.2",
    ".12.3",  ".8",     ".9",     ".10",    ".11",     ".128",    ".129",    ".1.1",    ".1.1.1",
    ".1.2",   ".1.2.1", ".1.3",   ".1.3.1", ".77.1.1", ".77.1.2", ".77.1.3", ".77.1.4", ".481.1",
    ".481.2", ".481.3", ".481.4", ".481.5", ".6",      ".5",      ".3",
};

// Returned by reference for out-of-range lookups, so it has static lifetime and callers may hold
// the reference.
const std::string kEmpty;

}  // namespace

UidTable::UidTable() {
  entries_[kVerification] = "1.2.840.10008.1.1";
  for (size_t i = 0; i < kStorageSuffixes.size(); ++i) {
    // Entry 2 is the root plus ".1", giving "1.2.840.10008.5.1.4.1.1.1"; entry 35 takes the last
    // suffix ".3".
    entries_[kFirstStorage + i] = std::string(kStorageRoot) + std::string(kStorageSuffixes[i]);
  }
  const int base = kTransferSyntaxBase;
  entries_[base + 1] = "1.2.840.10008.1.2";
  entries_[base + 2] = "1.2.840.10008.1.2.1";
  entries_[base + 3] = "1.2.840.10008.1.2.2";
  // Codes 4 to 20 map to consecutive last components: code 4 gives ".4.50" and code 20 gives
  // ".4.66". Code 21 then jumps to ".4.70".
  for (int k = 4; k <= 20; ++k) {
    entries_[base + k] = "1.2.840.10008.1.2.4." + std::to_string(50 + k - 4);
  }
  entries_[base + 21] = "1.2.840.10008.1.2.4.70";
  entries_[base + 22] = "1.2.840.10008.1.2.5";
}

const std::string& UidTable::operator[](int index) const {
  // Slot 0 of the array is never handed out. Index 2201 is the own AE title.
  if (index < 1 || index > kSize) return kEmpty;
  return entries_[index];
}

const std::string& UidTable::transferSyntaxUid(int code) const {
  if (code < kFirstTransferSyntaxCode || code > kLastTransferSyntaxCode) return kEmpty;
  return entries_[kTransferSyntaxBase + code];
}

int UidTable::transferSyntaxCode(std::string_view uid) const {
  for (int code = kFirstTransferSyntaxCode; code <= kLastTransferSyntaxCode; ++code) {
    // Every code from 1 to 22 holds a non-empty string, so an empty `uid` always yields 0.
    if (entries_[kTransferSyntaxBase + code] == uid) return code;
  }
  return 0;
}

int UidTable::abstractSyntaxIndex(std::string_view uid) const {
  // Only entries 1 to 35 are searched, so a transfer syntax or AE title string yields 0.
  for (int i = kVerification; i <= kLastStorage; ++i) {
    if (entries_[i] == uid) return i;
  }
  return 0;
}

std::string trimUidText(std::string_view text) {
  // With no NUL, find returns npos and the whole text is kept. The loops below stop at one
  // character, so "   " becomes " " and "" stays "".
  text = text.substr(0, text.find('\0'));
  while (text.size() > 1 && text.front() == ' ') text.remove_prefix(1);
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace velmora::network
