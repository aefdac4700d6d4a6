// The reader's entry points: the file meta, the body and the frames in order (reader_parts.h),
// and the file loader that reads native pixel data straight into the frames.

#include "dicom/io/dcm_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "dicom/core/dcm_error.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/file_bytes.h"
#include "dicom/io/reader_parts.h"

namespace velmora::dicom {

namespace {

using reader::ParseInput;
using reader::wholeBuffer;

// Binds one of the reader's body functions at compile time, so the three public body readers share
// one error policy. The whole buffer is the input and the default sequence depth limit applies. A
// DcmError or a failed allocation becomes -1; any other exception type still propagates.
template <void (*Read)(const ParseInput&, size_t&, DcmCoreState&, int)>
int readBodyOrFail(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  try {
    Read(wholeBuffer(bytes), offset, state, DcmParseOptions{}.maxSequenceDepth);
    return 0;
  } catch (const DcmError&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Clears what a previous parse can leave in the state, then runs a fixed order: file meta, body,
// group length cleanup, image attributes, native frames. The meta step gives the transfer syntax
// and the offset where the body starts. Frame cutting comes last because it needs both the
// geometry and the offset where the body reader stopped. Every failure is thrown, not returned.
void parse(const ParseInput& input, DcmCoreState& state, const DcmParseOptions& options) {
  state.DataSet.reset();
  state.FrameList.clear();
  state.ParseLevel = 0;
  state.HasGroupLengths = false;

  size_t offset = 0;
  state.TransferSyntax = reader::readFileMeta(input, state, offset);
  reader::readBody(input, offset, state, options.maxSequenceDepth);

  TDcmDataSet& dataSet = *state.DataSet;
  // Group lengths and padding are removed before the emptiness check, so a data set holding
  // nothing else fails as empty.
  state.HasGroupLengths = RemoveGroupLengthsAndPadding(dataSet);
  dataSet.SetCurIndex(0);
  if (dataSet.ElemList.empty())
    reader::fail(DcmErrorCode::EmptyDataSet, "Exception: empty data set.");

  // Whichever reader runs here runs after cleanup and before cutting, because the frame cutter
  // sizes frames from the attributes it leaves in the state.
  if (options.getCriticalDataElem) {
    options.getCriticalDataElem(state);
  } else {
    ReadFrameGeometry(state);
  }
  // `offset` is still where the body reader stopped: the start of the top-level native pixel
  // value, or the end of the data.
  if (IsNativeTransferSyntax(state.TransferSyntax) && options.cutNativeFrames) {
    reader::cutNativeFrames(input, offset, state, options);
  }
}

// Runs the parse; the failure text, or nullopt on success. A Truncated error is rethrown when
// `rethrowTruncated` is set (the loader then retries with the whole file).
std::optional<std::string> tryParse(const ParseInput& input, DcmCoreState& state,
                                    const DcmParseOptions& options, bool rethrowTruncated) {
  // A std::length_error, thrown when a container is asked to grow past its maximum, gets the same
  // text as a failed allocation; other exception types propagate.
  try {
    parse(input, state, options);
    return std::nullopt;
  } catch (const DcmError& e) {
    // Only a Truncated error escapes, and only for loadFromHead, which turns it into a retry.
    if (rethrowTruncated && e.code() == DcmErrorCode::Truncated) throw;
    return e.explained();
  } catch (const std::bad_alloc&) {
    return "Exception: out of memory.";
  } catch (const std::length_error&) {
    return "Exception: out of memory.";
  }
}

// Turns a parse outcome into the public return value. Nullopt gives 0 and leaves the state as
// parsed. A text gives -1 and resets the core, so no half-parsed data set survives; the text is
// moved into `message` only when the caller passed one.
int finish(std::optional<std::string> failure, DcmCoreState& state, std::string* message) {
  if (!failure) return 0;
  if (message) *message = std::move(*failure);
  state.ResetCore();
  return -1;
}

// Both the size of the head read and the threshold for trying it: a file of at most 64 KiB is
// always read whole.
constexpr size_t kFirstReadSize = size_t{64} << 10;
const char* const kCannotReadMessage = "Exception: cannot read the file.";

// Parses a large file from its head, reading native pixel data from the file straight into the
// frames. nullopt when the data set goes on past the head: the caller reads the file whole.
std::optional<int> loadFromHead(int fd, size_t fileSize, DcmCoreState& state,
                                const DcmParseOptions& options, std::string* message) {
  // Any short or failed read of the head returns nullopt, which sends the caller to the whole-file
  // path.
  std::vector<uint8_t> head(kFirstReadSize);
  if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
    return std::nullopt;
  // The input holds the head bytes and the real file size, plus a callback the parser can use to
  // copy `n` bytes at `offset` into `dst`.
  ParseInput input{head,
                   fileSize,
                   [&](uint8_t* dst, size_t offset, size_t n) {
                     // Loops until exactly `n` bytes are copied, retrying after a signal and
                     // continuing after partial reads. End of file or a read error throws
                     // Truncated, which tryParse passes on because rethrowTruncated is true.
                     while (n > 0) {
                       const ssize_t r = ::pread(fd, dst, n, static_cast<off_t>(offset));
                       if (r < 0 && errno == EINTR) continue;
                       if (r <= 0) throw DcmError(DcmErrorCode::Truncated, kCannotReadMessage);
                       dst += r;
                       offset += static_cast<size_t>(r);
                       n -= static_cast<size_t>(r);
                     }
                   },
                   {}};
  try {
    return finish(tryParse(input, state, options, true), state, message);
  } catch (const DcmError&) {
    // The state may hold a partial parse here; the whole-file parse that follows clears the data
    // set and frame list at its start.
    return std::nullopt;  // the data set goes on past the head (or the file changed)
  }
}

}  // namespace

int ParseDicomFile(ByteSpan bytes, DcmCoreState& state, const DcmParseOptions& options,
                   std::string* message) {
  // Truncated is not rethrown here, so a buffer that ends early fails with the reader's own text.
  return finish(tryParse(wholeBuffer(bytes), state, options, false), state, message);
}

int ParseDicomHead(ByteSpan head, size_t fileSize, DcmCoreState& state,
                   const DcmParseOptions& options, std::string* message) {
  DcmParseOptions headOnly = options;
  // Native pixel values lie past the head, so frames are never cut from it.
  headOnly.cutNativeFrames = false;
  // There is no fetch callback, so any read past the head fails the parse. A fileSize smaller than
  // the head is raised to the head's length: a 4096-byte head with fileSize 0 parses as 4096
  // bytes.
  const ParseInput input{head, std::max(fileSize, head.size()), {}, {}};
  return finish(tryParse(input, state, headOnly, false), state, message);
}

int LoadDicomFile(const std::string& path, DcmCoreState& state, const DcmParseOptions& options,
                  std::string* message) {
  std::string openMessage;
  {
    const RegularFile file = RegularFile::Open(path, &openMessage);
    if (!file.ok()) return finish(std::move(openMessage), state, message);
    if (file.size() > kFirstReadSize) {
      if (auto result = loadFromHead(file.fd(), file.size(), state, options, message))
        return *result;
    }
  }
  std::optional<FileBuffer> file = FileBuffer::Read(path, &openMessage);
  if (!file) return finish(std::move(openMessage), state, message);
  // Wraps the caller's inputConsumed. Each report first hands the mapped pages before `end` back
  // to the system, then reaches the caller's callback if one was given. The lambda captures `file`
  // by reference, which holds because tryParse returns before `file` leaves scope.
  DcmParseOptions releasing = options;
  releasing.inputConsumed = [&](size_t end) {
    file->releaseBefore(end);
    if (options.inputConsumed) options.inputConsumed(end);
  };
  return finish(tryParse(wholeBuffer(file->bytes()), state, releasing, false), state, message);
}

int ReadFileMeta(ByteSpan bytes, DcmCoreState& state, size_t& offset) {
  try {
    return reader::readFileMeta(wholeBuffer(bytes), state, offset);
  } catch (const DcmError&) {
    return -1;
  }
}

int GuessTransferSyntax(ByteSpan bytes) {
  try {
    // The span's own size serves as the file size, so the guess never reaches past the given
    // bytes.
    return reader::guessTransferSyntax(bytes, bytes.size());
  } catch (const DcmError&) {
    return -1;
  }
}

int ReadImplicitLEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  return readBodyOrFail<reader::readImplicitLEBody>(bytes, offset, state);
}

int ReadExplicitLEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  return readBodyOrFail<reader::readExplicitLEBody>(bytes, offset, state);
}

int ReadExplicitBEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  return readBodyOrFail<reader::readExplicitBEBody>(bytes, offset, state);
}

int ReadDataSetBody(ByteSpan bytes, size_t& offset, DcmCoreState& state,
                    const std::function<void(size_t end)>& consumed) {
  try {
    reader::ParseInput input = wholeBuffer(bytes);
    // Unlike the typed body readers, this entry point lets its caller learn how much of the input
    // is consumed.
    input.consumed = consumed;
    reader::readBody(input, offset, state, DcmParseOptions{}.maxSequenceDepth);
    return 0;
  } catch (const DcmError&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Compacts the list in place in one pass. Kept elements move down to the write index `out`,
// dropped ones are skipped, and the list is cut to `out`, so order is kept. A group length is any
// element whose element number is 0, at any level.
bool RemoveGroupLengthsAndPadding(TDcmDataSet& dataSet) {
  bool hadGroupLengths = false;
  auto& list = dataSet.ElemList;
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    TDcmElem& elem = list[i];
    const bool groupLength = ElementOfTag(elem.Tag) == 0x0000;
    if (groupLength || elem.Tag == kTrailingPaddingTag) {
      hadGroupLengths |= groupLength;
      if (elem.VR == "SQ") {
        // A removed sequence takes its items along, up to its own delimiter.
        const int32_t delimiterLevel = elem.ElemLevel + 1;
        while (i + 1 < list.size() && !(list[i + 1].Tag == kSequenceDelimitationTag &&
                                        list[i + 1].ElemLevel == delimiterLevel)) {
          ++i;
        }
        if (i + 1 < list.size()) ++i;
      }
      continue;
    }
    if (out != i) list[out] = std::move(elem);
    ++out;
  }
  list.resize(out);
  // A current index that now points past the shorter list becomes -1.
  if (dataSet.CurIndex >= dataSet.Count()) dataSet.SetCurIndex(-1);
  return hadGroupLengths;
}

std::string NoImageMessage(const TDcmDataSet* dataSet) {
  std::string message = "The file holds no image.";
  if (!dataSet) return message;
  // Only top-level elements count, and the first float or double float pixel data found decides
  // the added sentence.
  for (const TDcmElem& e : dataSet->ElemList) {
    if (e.ElemLevel != 0) continue;
    if (e.Tag == kFloatPixelDataTag)
      return message + " Its pixel data is float (7FE0,0008 Float Pixel Data), which is not shown.";
    if (e.Tag == kDoubleFloatPixelDataTag) {
      return message +
             " Its pixel data is double float (7FE0,0009 Double Float Pixel Data), which is not "
             "shown.";
    }
  }
  return message;
}

}  // namespace velmora::dicom
