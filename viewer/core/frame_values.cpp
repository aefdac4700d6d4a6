/*
 * Reads the per-frame rescale and window from the enhanced multi-frame functional groups, and the
 * Modality LUT, of a data set. It then keeps an ImageState's fields in step with them as frames
 * change and as Invert rewrites gray values. The flat element list is walked by level: itemsOf
 * splits a sequence into item ranges, and find, firstItem and readGroup look one level down.
 * ReadImageValues builds ImageValues once, TakeFrameValues and SwitchFrameValues copy a frame's
 * entry into image.Fields, and the two Invert functions rebuild mirrored tables after each Invert.
 */
#include "viewer/core/frame_values.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/element_lookup.h"
#include "dicom/core/image_attribute_values.h"
#include "viewer/core/image_state.h"

namespace velmora::viewer {

namespace {

using dicom::TDcmElem;
using ElemList = std::vector<TDcmElem>;

// Tags are packed with the group in the high 16 bits and the element in the low 16 bits, the form
// in which the element list's Tag is compared.
constexpr std::uint32_t kSharedGroups = 0x52009229;
constexpr std::uint32_t kPerFrameGroups = 0x52009230;
constexpr std::uint32_t kPixelValueTransformation = 0x00289145;
constexpr std::uint32_t kFrameVoiLut = 0x00289132;
constexpr std::uint32_t kWindowCenter = 0x00281050;
constexpr std::uint32_t kWindowWidth = 0x00281051;
constexpr std::uint32_t kRescaleIntercept = 0x00281052;
constexpr std::uint32_t kRescaleSlope = 0x00281053;

// List indices [begin, end) of one item's content.
struct Span {
  std::size_t begin = 0;
  // In itemsOf, an end of 0 marks an item that is still open; content never begins at 0, because
  // begin is at least the sequence index + 2.
  std::size_t end = 0;
};

// The items of the sequence element at `sq`: its items lie at its level + 1, their content
// deeper, up to the next element at the sequence's level or above.
std::vector<Span> itemsOf(const ElemList& list, std::size_t sq) {
  // E.g. a sequence at 0, an item at 1, two elements at 2, an item at 1, one element at 2, then an
  // element at 0, gives {2, 4} and {5, 6}.
  std::vector<Span> items;
  const std::int32_t level = list[sq].ElemLevel;
  for (std::size_t i = sq + 1; i < list.size() && list[i].ElemLevel > level; ++i) {
    // Any element at level + 1 closes the open item, but only the item tag opens a new one, so a
    // delimiter there just ends the item.
    if (list[i].ElemLevel != level + 1) continue;
    if (!items.empty() && items.back().end == 0) items.back().end = i;
    if (list[i].Tag == dicom::kItemTag) items.push_back({i + 1, 0});
  }
  // The last item has no closing element at level + 1, so it runs over its deeper content to the
  // first element at level + 1 or above, or to the list's end.
  if (!items.empty() && items.back().end == 0) {
    std::size_t end = items.back().begin;
    while (end < list.size() && list[end].ElemLevel > level + 1) ++end;
    items.back().end = end;
  }
  return items;
}

// The element of `tag` directly inside the item content `in` (level `level`).
const TDcmElem* find(const ElemList& list, Span in, std::int32_t level, std::uint32_t tag,
                     std::size_t* at = nullptr) {
  // Only elements exactly at `level` count, so a tag nested in a deeper sequence is never found;
  // the first match wins.
  for (std::size_t i = in.begin; i < in.end; ++i) {
    if (list[i].ElemLevel == level && list[i].Tag == tag) {
      if (at) *at = i;
      return &list[i];
    }
  }
  return nullptr;
}

std::optional<double> decimal(const TDcmElem* e) {
  // An absent element and an empty value both read as no value.
  if (!e || e->VF.empty()) return std::nullopt;
  return dicom::ParseDecimalString(dicom::ElemValueToStr(*e));
}

// The first item of the sequence `tag` inside `group` (content at `level`).
std::optional<Span> firstItem(const ElemList& list, Span group, std::int32_t level,
                              std::uint32_t tag) {
  std::size_t at = 0;
  if (!find(list, group, level, tag, &at)) return std::nullopt;
  // Only the first item is used; later items of the sequence are ignored.
  const std::vector<Span> items = itemsOf(list, at);
  if (items.empty()) return std::nullopt;
  return items.front();
}

// What one functional group item (content at `level`) says; fields it lacks keep their values.
void readGroup(const ElemList& list, Span group, std::int32_t level, FrameGroupValues& v) {
  // The sequence sits at `level` and its items at level + 1, so their content lies at level + 2. A
  // rescale needs both slope and intercept and a nonzero slope.
  if (auto item = firstItem(list, group, level, kPixelValueTransformation)) {
    const auto slope = decimal(find(list, *item, level + 2, kRescaleSlope));
    const auto intercept = decimal(find(list, *item, level + 2, kRescaleIntercept));
    if (slope && intercept && *slope != 0.0) {
      v.hasRescale = true;
      v.slope = *slope;
      v.intercept = *intercept;
    }
  }
  if (auto item = firstItem(list, group, level, kFrameVoiLut)) {
    const auto center = decimal(find(list, *item, level + 2, kWindowCenter));
    const auto width = decimal(find(list, *item, level + 2, kWindowWidth));
    // A window needs both values and a positive width; otherwise v keeps its earlier fields.
    if (center && width && *width > 0.0) {
      v.hasWindow = true;
      v.center = *center;
      v.width = *width;
    }
  }
}

}  // namespace

ImageValues ReadImageValues(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                            const ImageFields& fields, int frameCount, const MessageFn& report) {
  ImageValues values;
  const ElemList& list = dataSet.ElemList;
  std::string problem;
  // A table that cannot be read is reported only when `problem` was filled in and a report
  // function was given.
  if (auto lut = dicom::ReadModalityLut(dataSet, bigEndian, fields.PixelRepresentation, &problem))
    values.lut = std::make_shared<const dicom::ModalityLut>(std::move(*lut));
  else if (!problem.empty() && report)
    report("The Modality LUT Sequence (0028,3000) is ignored: " + problem +
           "; the stored values are shown through the rescale.");

  FrameGroupValues shared;
  // The level 2 passed here places these top-level sequences at level 0 and their items at 1; only
  // the shared sequence's first item is read.
  if (auto at = dicom::FirstTopLevelIndex(list, kSharedGroups)) {
    const std::vector<Span> items = itemsOf(list, *at);
    if (!items.empty()) readGroup(list, items.front(), 2, shared);
  }
  std::vector<Span> perFrame;
  if (auto at = dicom::FirstTopLevelIndex(list, kPerFrameGroups)) perFrame = itemsOf(list, *at);
  bool any = shared.hasRescale || shared.hasWindow;
  // There is at least one entry even for a frame count of 0 or less, and each entry starts as a
  // copy of the shared values. Per-frame items beyond the frame count are ignored, and frames
  // without an item keep the shared values.
  std::vector<FrameGroupValues> frames(static_cast<std::size_t>(std::max(frameCount, 1)), shared);
  for (std::size_t n = 0; n < frames.size() && n < perFrame.size(); ++n) {
    FrameGroupValues own;
    readGroup(list, perFrame[n], 2, own);
    // Rescale and window override the shared values independently: a frame item with only a window
    // keeps the shared rescale.
    if (own.hasRescale) {
      frames[n].hasRescale = true;
      frames[n].slope = own.slope;
      frames[n].intercept = own.intercept;
    }
    if (own.hasWindow) {
      frames[n].hasWindow = true;
      frames[n].width = own.width;
      frames[n].center = own.center;
    }
    any = any || own.hasRescale || own.hasWindow;
  }
  // Without any rescale or window in either group, frames stays empty, so perFrame() is false.
  if (any) values.frames = std::move(frames);
  return values;
}

void TakeFrameValues(ImageState& image, int n, bool window) {
  const ImageValues& v = image.Values;
  // n counts from 1; an n out of range, or an image without per-frame values, changes nothing.
  if (!v.perFrame() || n < 1 || n > static_cast<int>(v.frames.size())) return;
  const FrameGroupValues& frame = v.frames[static_cast<std::size_t>(n - 1)];
  ImageFields& f = image.Fields;
  if (frame.hasRescale) {
    f.RescaleSlope = frame.slope;
    f.RescaleIntercept = frame.intercept;
  }
  if (window && frame.hasWindow) {
    f.WindowWidth = frame.width;
    f.WindowCenter = frame.center;
  }
}

void SwitchFrameValues(ImageState& image, int n) {
  const ImageValues& v = image.Values;
  if (!v.perFrame() || n < 1 || n > static_cast<int>(v.frames.size())) return;
  ImageFields& f = image.Fields;
  const FrameGroupValues& frame = v.frames[static_cast<std::size_t>(n - 1)];
  // The window in output units under the rescale of the frame shown before.
  double width = f.WindowWidth * f.RescaleSlope;
  double center = f.WindowCenter * f.RescaleSlope + f.RescaleIntercept;
  if (frame.hasWindow) {
    width = frame.width;
    center = frame.center;
  }
  // This applies only the new frame's rescale; the window is converted below instead of being
  // copied raw.
  TakeFrameValues(image, n, false);
  // Back to stored units under the new rescale: slope 1 and intercept -1024 turn an output width
  // 200, centre 200 into width 200, centre 1224, so the output window stays put.
  const double storedWidth = width / f.RescaleSlope;
  const double storedCenter = (center - f.RescaleIntercept) / f.RescaleSlope;
  // A zero slope in the fields makes these values infinite or NaN, and the stored window is then
  // left as it was.
  if (std::isfinite(storedWidth) && std::isfinite(storedCenter)) {
    f.WindowWidth = storedWidth;
    f.WindowCenter = storedCenter;
  }
}

namespace {

// Lowest plus highest entry: a table output o inverted is mirror - o.
std::int32_t tableMirror(const dicom::ModalityLut& lut) {
  // Needs a non-empty table. The sum is taken in 32 bits, so two 16-bit entries cannot overflow;
  // e.g. entries from 100 to 4000 give 4100, and output 1000 inverted is 3100.
  const auto [lowest, highest] = std::minmax_element(lut.entries.begin(), lut.entries.end());
  return std::int32_t{*lowest} + *highest;
}

}  // namespace

bool InvertTableWindow(ImageState& image) {
  ImageValues& v = image.Values;
  if (!v.lut || v.lut->entries.empty() || image.Fields.SamplesPerPixel != 1) return false;
  const std::vector<std::uint16_t>& entries = v.lut->entries;
  const std::int32_t mirror = tableMirror(*v.lut);
  // The centre is mirrored on every call, both when Invert turns the values and when it turns them
  // back: with mirror 4100, centre 1000 goes to 3100 and back.
  image.Fields.WindowCenter = mirror - image.Fields.WindowCenter;
  // Cleared first, so that after an even number of inverts pictureLut falls back to the original
  // table.
  v.invertedLut.reset();
  if (!v.inverted) return true;
  // Stored value s shows mirror - lut(original(s)); original(s) runs down as s runs up.
  const dicom::GrayInversion inversion = GrayOutputOf(image).inversion;
  const auto count = static_cast<std::int32_t>(entries.size());
  auto turned = std::make_shared<dicom::ModalityLut>(*v.lut);
  // The turned table starts at the stored value that now stands for the original's last input, and
  // entry i comes from original entry count - 1 - i, mirrored. Each mirror - e lies between the
  // lowest and highest entry, so it fits in 16 bits.
  turned->firstMapped = inversion.original(v.lut->firstMapped + count - 1);
  for (std::size_t i = 0; i < entries.size(); ++i)
    turned->entries[i] = static_cast<std::uint16_t>(mirror - entries[entries.size() - 1 - i]);
  v.invertedLut = std::move(turned);
  return true;
}

void InvertVoiTable(ImageState& image, bool tableShown) {
  PixelPresentation& p = image.Presentation;
  // Cleared on every call; it is rebuilt below only while the image is inverted.
  p.invertedVoiTable.reset();
  if (!p.voiTable || p.voiTable->entries.empty()) return;
  const ImageFields& f = image.Fields;
  // Recorded before the inversion check, so the table's window follows the image's window in both
  // directions.
  if (tableShown) p.tableWindow = StoredWindow{f.WindowWidth, f.WindowCenter};
  if (!image.Values.inverted) return;
  // The table's input x now reads k - x: the value a stored value stands for is a - value.
  const ImageValues& v = image.Values;
  // With a table, a is the Modality LUT's lowest plus highest entry; without one, it is what
  // stored value 0 stood for before the inversion.
  const double a = v.lut && !v.lut->entries.empty() ? tableMirror(*v.lut)
                                                    : GrayOutputOf(image).inversion.original(0);
  // If a value v now stands for a - v, its output slope * (a - v) + intercept equals k - (slope *
  // v + intercept), so every table input x becomes k - x, rounded to a whole number.
  const auto k = std::llround(f.RescaleSlope * a + 2.0 * f.RescaleIntercept);
  const LookupTable& table = *p.voiTable;
  const std::size_t count = table.entries.size();
  const std::uint32_t largest = table.largestEntry();
  LookupTable turned = table;
  // Inputs first..last become k - last..k - first: k 1000, firstMapped 100 and 50 entries (last
  // input 149) give a new first input of 851.
  turned.firstMapped =
      static_cast<std::int32_t>(k - table.firstMapped - static_cast<std::int64_t>(count - 1));
  // Outputs are reversed and turned round below largestEntry(); the min keeps an entry above it
  // from wrapping the unsigned subtraction.
  for (std::size_t i = 0; i < count; ++i)
    turned.entries[i] = static_cast<std::uint16_t>(
        largest - std::min<std::uint32_t>(table.entries[count - 1 - i], largest));
  p.invertedVoiTable = std::move(turned);
}

TableOutputs TableOutputRange(const dicom::ModalityLut& lut, std::int32_t smallest,
                              std::int32_t largest) {
  // Both bounds start at the first value's output; when smallest exceeds largest, the loop does
  // not run and that one output is returned. Every value in the range is mapped, so the cost grows
  // with its width.
  TableOutputs out{lut.map(smallest), lut.map(smallest)};
  for (std::int32_t v = smallest; v <= largest; ++v) {
    out.lowest = std::min(out.lowest, lut.map(v));
    out.highest = std::max(out.highest, lut.map(v));
  }
  return out;
}

dicom::GrayOutput GrayOutputOf(const ImageState& image) {
  const ImageFields& f = image.Fields;
  dicom::GrayOutput out;
  // This is the original table, not the inverted one; the inversion below records how stored
  // values were turned.
  out.slope = f.RescaleSlope;
  out.intercept = f.RescaleIntercept;
  out.lut = image.Values.lut;
  // Other colour layouts, and images that are not inverted, get a default inversion.
  if (image.Values.inverted && f.SamplesPerPixel == 3 && f.BitsAllocated == 8) {
    // Every colour sample was taken from 255.
    out.inversion.inverted = true;
    out.inversion.top = 255;
  } else if (image.Values.inverted && f.SamplesPerPixel == 1) {
    const FrameView frame = image.currentFrame();
    const dicom::GraySamples gray = frame.graySamples();
    out.inversion.inverted = true;
    out.inversion.isSigned = gray.isSigned();
    // Whole unsigned 16-bit samples are inverted from 2^BitsStored - 1 kept to 16 bits.
    out.inversion.top =
        frame.bitsAllocated == 16 && !frame.valuesTakenOut()
            ? static_cast<std::uint16_t>((std::uint32_t{1} << std::clamp(f.BitsStored, 0, 31)) - 1u)
            : gray.highest();
  }
  return out;
}

}  // namespace velmora::viewer
