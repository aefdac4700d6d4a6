#pragma once
// The reader's jobs, one file each: the file meta (file_meta_reader.cpp), the transfer syntax
// guess (syntax_guess.cpp), the data set body (body_reader.cpp) and the native frames
// (frame_cutter.cpp). dcm_reader.cpp runs them in order. Each raises DcmError on bad input.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "dicom/core/dcm_core_state.h"
#include "dicom/core/dcm_error.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom::reader {

// What the reader parses: the whole file, or only its first part when a file loader reads the
// pixel data straight into the frames. Lengths are checked against the whole file's size; a read
// past the first part raises Truncated, and the loader then parses the whole file instead.
struct ParseInput {
  ByteSpan bytes;
  size_t fileSize = 0;
  // Copies file bytes [offset, offset + n) that lie beyond `bytes`; empty when `bytes` is whole.
  std::function<void(uint8_t* dst, size_t offset, size_t n)> readBeyond;
  // Called as long values (not a native pixel value) are copied out: the input before `end` is not
  // read again.
  std::function<void(size_t end)> consumed;
};

inline ParseInput wholeBuffer(ByteSpan bytes) { return ParseInput{bytes, bytes.size(), {}, {}}; }

[[noreturn]] inline void fail(DcmErrorCode code, const char* message) {
  throw DcmError(code, message);
}

// The two VR characters at `offset` (bounds-checked), without advancing.
std::string_view vrAt(ByteSpan bytes, size_t offset);

// file_meta_reader.cpp: the TransferSyntaxCode; `offset` receives where the data set begins.
int readFileMeta(const ParseInput& input, DcmCoreState& state, size_t& offset);

// syntax_guess.cpp: 1, 2, 3 or 0.
int guessTransferSyntax(ByteSpan bytes, size_t fileSize);

// body_reader.cpp: the data set in the state's transfer syntax, from `offset`. Native syntaxes
// leave `offset` at the start of the top-level pixel data value.
void readBody(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth);
void readImplicitLEBody(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth);
void readExplicitLEBody(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth);
void readExplicitBEBody(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth);

// frame_cutter.cpp: the native pixel value starting at `pixelOffset`, cut into frames.
void cutNativeFrames(const ParseInput& input, size_t pixelOffset, DcmCoreState& state,
                     const DcmParseOptions& options);

}  // namespace velmora::dicom::reader
