#pragma once
// Frames of encapsulated (JPEG or RLE) pixel data: finding frame n's compressed bytes and
// decoding them into frame buffers of the frame list.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/core/image_state.h"

namespace velmora::viewer {

inline constexpr const char* kDecodeAllFramesCaption = "Decode All Frames, Please Wait......";
inline constexpr const char* kCantDecodeAllImages = "Can't Decode all images";

// True when the top-level pixel data of the data set is encapsulated (has fragments).
bool hasPixelFragments(const ImageState& image);

// Decode frame n (from 1) of the encapsulated pixel data into a new zeroed buffer of the frame's
// size. False (buffer unspecified) when n is outside the image, the layout cannot be decoded,
// the fragment is missing, the syntax is not the decoder's (JPEG baseline / extended, RLE
// lossless) or the decoder fails.
bool DecodeJpegFrame(const ImageState& image, int n, std::vector<std::uint8_t>& frame);
bool DecodeRleFrame(const ImageState& image, int n, std::vector<std::uint8_t>& frame);
// The decoder for the image's transfer syntax.
bool decodeFrameOf(const ImageState& image, int n, std::vector<std::uint8_t>& frame);

// Why no frame of the image can be decoded, told after kCantDecodeAllImages: a JPEG process the
// decoders do not handle (named with its UID), or a layout the viewer cannot show (samples and
// bits allocated); nullopt when the frames should decode.
std::optional<std::string> undecodableReason(const ImageState& image);

// Fill the frame list with every frame of a JPEG (RLE) image, frame 1 current afterwards when
// any was decoded. 0, or -1 at the first frame that fails (the frames before it stay).
int DecodeAllJpegFrames(ImageState& image, DecodeProgress* progress = nullptr);
int DecodeAllRleFrames(ImageState& image, DecodeProgress* progress = nullptr);

// Makes frames first..last of the list by decoding (list count + 1 = first), with the progress
// window when there is more than one. False at the first frame that fails.
bool decodeMissingFrames(ImageState& image, int last, DecodeProgress* progress);

}  // namespace velmora::viewer
