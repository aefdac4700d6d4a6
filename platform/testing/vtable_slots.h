#pragma once
// The virtual-table slot of an interface member, read from its member pointer (Itanium C++ ABI:
// a virtual member's pointer holds 1 + its byte offset in the table). Early-bound hosts call
// members by slot, so a test lists an interface's members in order and compares.

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform::testing {

// The slot index of `member`, or -1 when it is not virtual.
template <class Member>
std::ptrdiff_t vtableSlot(Member member) {
  struct Representation {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } rep{};
  static_assert(sizeof(Member) == sizeof(Representation));
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1) == 0) return -1;
  return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// (name, slot) of each listed member, in the list's order.
using SlotList = std::vector<std::pair<std::string, std::ptrdiff_t>>;

// The members of a list whose slot is not the one their place asks for (the first listed member
// sits in slot `first`): "name: slot s, expected e". Empty when the order matches.
inline std::vector<std::string> slotMismatches(const SlotList& list, std::ptrdiff_t first) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::ptrdiff_t expected = first + static_cast<std::ptrdiff_t>(i);
    if (list[i].second != expected)
      out.push_back(list[i].first + ": slot " + std::to_string(list[i].second) + ", expected " +
                    std::to_string(expected));
  }
  return out;
}

}  // namespace velmora::platform::testing

// One entry of a SlotList: VELMORA_SLOT(ISorvane, get_Visible).
#define VELMORA_SLOT(Interface, member) \
  { #member, ::velmora::platform::testing::vtableSlot(&Interface::member) }
