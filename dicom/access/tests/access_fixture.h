/*
 * Builds element lists for tests from plain records, and supplies fakes for the frame source, the
 * image attribute source and the message output. navigationList gives the walking tests nested
 * sequences, items and delimiters at known indexes with their levels filled in. Header presets the
 * walking members' out arguments so a test can tell whether a call wrote them. RecordingSink
 * gathers shown message boxes and handler texts into one list.
 */
#pragma once
// Small element lists built record by record, and fakes for the access members' owner.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "dicom/access/data_set_access.h"
#include "dicom/core/dcm_tags.h"
#include "testing/recording_message_sink.h"

namespace velmora::dicom::testing {

// vl is stored as given, not taken from value's size, so a record can state -1 for an undefined
// length with an empty value.
struct Rec {
  uint32_t tag;
  const char* vr;
  int32_t vl;
  int32_t level;
  std::vector<uint8_t> value;
};

inline std::vector<uint8_t> bytesOf(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::unique_ptr<TDcmDataSet> buildList(std::initializer_list<Rec> recs) {
  auto ds = std::make_unique<TDcmDataSet>();
  for (const Rec& r : recs) {
    TDcmElem e;
    e.Tag = r.tag;
    e.VR = r.vr;
    e.VL = r.vl;
    e.VF = r.value;
    e.ElemLevel = r.level;
    ds->ElemList.push_back(std::move(e));
  }
  (*ds).SetCurIndex((*ds).Count() > 0 ? 0 : -1);
  return ds;
}

// Element 0 a sequence; a top-level sequence with two items, the first holding a nested
// sequence; an encapsulated pixel data tail.
inline std::unique_ptr<TDcmDataSet> navigationList() {
  // The trailing numbers are the indexes that tests refer to. An item's contents sit one level
  // below the item, and its delimiter shares their level. So the level 2 sequence at 10 holds item
  // 11 at level 3, ends with 14 at level 3, and the outer item 8 closes at 15.
  return buildList({
      {0x00081140, "SQ", -1, 0, {}},                       // 0
      {kItemTag, "", -1, 1, {}},                           // 1
      {0x00081150, "UI", 4, 2, bytesOf("1.23")},           // 2
      {kItemDelimitationTag, "", 0, 2, {}},                // 3
      {kSequenceDelimitationTag, "", 0, 1, {}},            // 4
      {0x00100010, "PN", 4, 0, {0xC4, 0xE3, 0xBA, 0xC3}},  // 5
      {0x00280010, "US", 2, 0, {0x00, 0x02}},              // 6
      {0x00400275, "SQ", -1, 0, {}},                       // 7
      {kItemTag, "", -1, 1, {}},                           // 8
      {0x00400007, "LO", 4, 2, bytesOf("ABCD")},           // 9
      {0x00400008, "SQ", -1, 2, {}},                       // 10
      {kItemTag, "", -1, 3, {}},                           // 11
      {0x00080100, "SH", 2, 4, bytesOf("T1")},             // 12
      {kItemDelimitationTag, "", 0, 4, {}},                // 13
      {kSequenceDelimitationTag, "", 0, 3, {}},            // 14
      {kItemDelimitationTag, "", 0, 2, {}},                // 15
      {kItemTag, "", -1, 1, {}},                           // 16
      {0x00400009, "SH", 2, 2, bytesOf("S2")},             // 17
      {kItemDelimitationTag, "", 0, 2, {}},                // 18
      {kSequenceDelimitationTag, "", 0, 1, {}},            // 19
      {0x7FE00010, "OB", -1, 0, {}},                       // 20
      {kItemTag, "", 4, 1, {0, 0, 0, 0}},                  // 21
      {kItemTag, "", 6, 1, {1, 2, 3, 4, 5, 6}},            // 22
      {kSequenceDelimitationTag, "", 0, 1, {}},            // 23
  });
}

// The header arguments of the walking members, preset to values no element has.
struct Header {
  // None of the four preset values occurs in navigationList, so untouched() stays true only while
  // no member has written any of the arguments.
  int32_t tag = 12345;
  std::u16string vr = u"ZZ";
  int32_t vl = 777;
  int32_t level = 99;
  bool untouched() const { return tag == 12345 && vr == u"ZZ" && vl == 777 && level == 99; }
};

class FakeFrames : public FrameSource {
 public:
  std::vector<std::vector<uint8_t>> frames;
  size_t frameCount() const override { return frames.size(); }
  // at() throws std::out_of_range for an index past the last frame, as CoreFrames does with the
  // core's list.
  std::span<const uint8_t> frameBytes(size_t i) const override { return frames.at(i); }
};

class FakeImage : public ImageAttributeSource {
 public:
  ImageAttributes attributes;
  std::map<uint32_t, std::u16string> texts;
  ImageAttributes imageAttributes() const override { return attributes; }
  void setPhotometric(const std::string& text) override { attributes.Photometric = text; }
  // Gives nullopt for any tag without an entry in texts, so a test fills in only the tags it wants
  // answered.
  std::optional<std::u16string> cachedText(uint32_t tag) const override {
    auto it = texts.find(tag);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
};

// Records the message boxes shown while it lives, and the texts handed to handler().
struct RecordingSink {
  platform::RecordingMessageSink sink;
  // Declared after sink, so sink is built first and destroyed last. While RecordingSink lives,
  // scope sends message boxes to sink.
  platform::ScopedMessageSink scope{sink};
  std::vector<std::string> handed;
  std::function<void(const std::string&)> handler() {
    // Captures this, so the handler must not run after this RecordingSink is destroyed or moved.
    return [this](const std::string& text) { handed.push_back(text); };
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const platform::Message& m : sink.messages()) out.push_back(m.text);
    // Message boxes come first and handed texts after them, so the order between the two kinds is
    // not kept.
    out.insert(out.end(), handed.begin(), handed.end());
    return out;
  }
};

}  // namespace velmora::dicom::testing
