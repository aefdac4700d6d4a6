#pragma once
// What the DICOM core's fuzz targets check beyond "no crash"; the libFuzzer mains and the replay
// of saved inputs (a test in every build) call the same functions. A failed check aborts.
//  - checkReader: any bytes parse or fail cleanly; a parsed data set is a balanced flat list
//    without group lengths, and every native frame has the size its geometry gives.
//  - checkWriterRoundTrip: the first byte picks the target syntax (1, 2, 3, 4, 5 or 522) and
//    whether group lengths, meta and only the current frame are written; the rest is a file.
//    What parses is saved; a saved file loads again in the syntax it was saved in (without meta
//    too, for the native syntaxes), with no top-level tag more often than once, and native frames
//    come back as they went out.

#include <cstddef>
#include <cstdint>

namespace velmora::dicom::fuzz {

void checkReader(const uint8_t* data, size_t size);
void checkWriterRoundTrip(const uint8_t* data, size_t size);

}  // namespace velmora::dicom::fuzz
