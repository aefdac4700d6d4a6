/*
 * Loads arbitrary bytes into a controller on a fixed 64 x 48 view, then checks the presentation
 * the loader built against the current frame. The palette, VOI table and overlay masks must agree
 * with it, and a valid, non-planar frame must render to a picture of its own size with the sample
 * count its look calls for. Bytes that fail to load, or load no frames, return before any check.
 * Each broken rule prints its text and aborts, and the fuzzing engine or the replay test reports
 * that abort as the failure.
 */
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "viewer/core/image_export.h"
#include "viewer/core/image_loaders.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer::fuzz {

namespace {

// Aborts instead of throwing or returning, so a broken rule stops the run at once with the rule's
// text on stderr.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace

void checkPixelPresentation(const uint8_t* data, size_t size) {
  FixedViewHost host{{64, 48}};
  SorvaneController c{host};
  const LoadOutcome outcome = LoadDicomBytes(c.image, std::span<const std::uint8_t>(data, size));
  // A nonzero Res or an image without frames counts as a clean refusal, which is all that
  // malformed bytes need to produce.
  if (outcome.Res != 0 || !c.image.hasImage() || c.image.frameCount() == 0) return;
  const PixelPresentation& p = c.image.Presentation;
  const FrameView frame = c.currentFrame();
  if (p.palette) {
    require(frame.samplesPerPixel == 1, "a palette only for one sample a pixel");
    // One three-byte entry for every value a sample can take: with 8 bits allocated, 3 << 8 gives
    // 768 bytes for 256 values.
    require(p.palette->bgr.size() == 3u << frame.bitsAllocated, "a colour for every sample");
    require(!p.palette->red.entries.empty() && !p.palette->green.entries.empty() &&
                !p.palette->blue.entries.empty(),
            "palette tables have entries");
  }
  if (p.voiTable) require(!p.voiTable->entries.empty(), "a VOI LUT has entries");
  // An empty vector means there are no overlays, so the per-frame rules apply only when at least
  // one mask exists.
  if (!p.overlayMasks.empty()) {
    require(p.overlayMasks.size() == static_cast<std::size_t>(c.image.frameCount()),
            "one overlay mask per frame");
    for (const auto& mask : p.overlayMasks)
      require(mask.empty() || mask.size() == frame.pixelCount(), "masks of the image's size");
  }
  // Invalid or planar frames are left unrendered, and renderedFrameBitmap is not asked to draw
  // them.
  if (!frame.valid() || frame.planar) return;
  ViewLook look = c.currentLook();
  // With a VOI table, the window comes from the table and the rescale values, so the render
  // follows the same path the control takes for such an image.
  if (p.voiTable) {
    // The table's own window makes the picture from it.
    const StoredWindow w =
        TableWindow(*p.voiTable, c.image.Fields.RescaleSlope, c.image.Fields.RescaleIntercept);
    look.window = {w.width, w.center};
    look.voi.table = &*p.voiTable;
  }
  const ViewImage picture = renderedFrameBitmap(frame, look);
  require(picture.width() == frame.columns && picture.height() == frame.rows,
          "the frame renders at its size");
  require(picture.samplesPerPixel() == look.pictureSamples(frame), "colours where they are due");
}

}  // namespace velmora::viewer::fuzz
