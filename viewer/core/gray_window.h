#pragma once
// The gray window (width and centre in stored pixel units), the byte lookup table built from it
// and RenderGrayImage, which maps stored samples through the table into a display picture.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dicom/core/gray_output.h"
#include "viewer/core/dib.h"
#include "viewer/core/frame_pixels.h"
#include "viewer/core/gray_linear_form.h"
#include "viewer/core/voi_lut.h"

namespace velmora::viewer {

struct ColourPalette;

struct GrayWindow {
  double width = 0.0;
  double center = 0.0;
};

inline constexpr double kMinWindowCenter = -65535.0;
inline constexpr double kMaxWindowCenter = 65535.0;
// Wider than any stored range by far; keeps the LUT's integer arithmetic in range.
inline constexpr double kMaxWindowWidth = 1.0e9;
// The window of 8-bit and RGB images, whatever the file says.
inline constexpr GrayWindow kByteWindow{256.0, 127.0};

// Makes a window from the host or the file safe for the LUT: a NaN or negative width becomes 0,
// a width above kMaxWindowWidth (infinity included) becomes kMaxWindowWidth, a NaN centre 0, and
// the centre is clamped to -65535..65535.
GrayWindow clampWindow(GrayWindow window);

// The window a load shows first. 8-bit and RGB: kByteWindow. 16-bit: a window from the file
// (width or centre not 0) converted to stored units, width / slope and (centre - intercept) /
// slope; otherwise, or when that conversion is not finite (a zero slope), the pixel range, width
// largest - smallest, centre smallest + width / 2. Not clamped: the LUT limits what it uses.
GrayWindow defaultWindow(const GrayWindow& fileWindow, int bitsAllocated, int samplesPerPixel,
                         double rescaleIntercept, double rescaleSlope, PixelRange pixelRange);

// Exactly "MONOCHROME1" (no trimming, no case folding).
bool isMonochrome1(std::string_view photometric);
bool isMonochrome1(std::u16string_view photometric);

// The 131071-entry table, entry v for v = -65535..65535. Its contents follow the window exactly:
// ramp R(v) = Trunc(((v - Trunc(C - W/2) + 1) x 256) / W) between the edges, 0/255 outside
// (1/254 with a palette active), reversed for MONOCHROME1, filled below / above / ramp in that
// order. W and C are the 32-bit floats the renderer receives.
class GrayLut {
 public:
  static constexpr int kMinValue = -65535;
  static constexpr int kMaxValue = 65535;
  static constexpr int kSize = kMaxValue - kMinValue + 1;

  GrayLut();
  // Builds the table for the window (clamped first). A rebuild with the same arguments as the
  // last one keeps the table, whose contents would be the same.
  void build(GrayWindow window, bool monochrome1, bool paletteActive);
  // The same with a VOI look: a look other than the plain window fills the table from it (a
  // table or the window through its function). A rebuild with the same look, the table's
  // contents compared, keeps the table.
  void build(GrayWindow window, bool monochrome1, bool paletteActive, const VoiLook& voi);
  // The table for values mapped through `modalityLut` first: entry v is the window's entry of
  // map(v). Kept while the window table and the Modality LUT's contents stay.
  const std::uint8_t* throughModalityLut(const dicom::ModalityLut& modalityLut);
  // Counts the times the window table was filled anew (a rebuild the cache skipped does not).
  std::uint64_t generation() const { return generation_; }
  std::uint8_t operator[](int value) const { return table_[value - kMinValue]; }
  // Pointer to entry 0, so that table()[v] works for v in -65535..65535.
  const std::uint8_t* zeroEntry() const { return table_.get() - kMinValue; }
  // The table as a straight line over the 16-bit sample values, looked for once per built table;
  // null when there is none (see findLinearForm).
  const GrayLinearForm* linearForm();

 private:
  // What a VOI look's table was filled from.
  struct VoiKey {
    VoiFunction function = VoiFunction::Linear;
    std::optional<LookupTable> table;
    double rescaleSlope = 1.0;
    double rescaleIntercept = 0.0;
    GrayWindow window;
    bool monochrome1 = false;
    bool paletteActive = false;
    bool matches(const VoiLook& voi, GrayWindow safe, bool mono1, bool palette) const;
  };

  std::unique_ptr<std::uint8_t[]> table_;
  std::uint64_t generation_ = 0;
  std::optional<VoiKey> voiKey_;
  std::vector<std::uint8_t> mapped_;  // throughModalityLut's table
  std::optional<dicom::ModalityLut> mappedLut_;
  std::uint64_t mappedGeneration_ = 0;
  std::optional<GrayLinearForm> linearForm_;
  bool linearFormSearched_ = false;
  bool built_ = false;
  float lastWidth_ = 0.0f;
  float lastCenter_ = 0.0f;
  bool lastMonochrome1_ = false;
  bool lastPalette_ = false;
  // The last plain window's fill values and span of changes (see build).
  std::uint8_t lastBelow_ = 0;
  std::uint8_t lastAbove_ = 0;
  std::int64_t lastSpanFirst_ = kMinValue;
  std::int64_t lastSpanLast_ = kMaxValue;
};

struct GrayRenderArgs {
  FrameView source;  // 8-bit gray, 8-bit RGB (interleaved or planar) or 16-bit gray
  int sourceLeft = 0;
  int sourceTop = 0;
  int regionColumns = 0;
  int regionRows = 0;
  PixelPlane destination;  // 1 sample for gray sources, 3 (B, G, R) for RGB sources
  int destinationLeft = 0;
  int destinationTop = 0;
  GrayWindow window;
  bool monochrome1 = false;
  bool paletteActive = false;
  VoiLook voi;
  // A PALETTE COLOR image (not owned): 1-sample indices become B, G, R; the window is not used.
  const ColourPalette* colours = nullptr;
  // Gray values are windowed in this table's output (a Modality LUT) when it is set.
  const dicom::ModalityLut* modalityLut = nullptr;
};

// Renders the region of the source through the window into the destination. The region is cut
// to the source and to the destination. 8-bit gray: LUT[sample]; RGB: B, G, R := LUT[B], LUT[G],
// LUT[R]; 16-bit: LUT[sample] read unsigned or signed by pixel representation (another
// representation writes nothing). With `colours` the indices map to their colours instead. False
// for an empty or too short source or destination, a layout mismatch, or a region start outside
// either picture. `lut` is rebuilt for the window.
bool RenderGrayImage(const GrayRenderArgs& args, GrayLut& lut);
bool RenderGrayImage(const GrayRenderArgs& args);

}  // namespace velmora::viewer
