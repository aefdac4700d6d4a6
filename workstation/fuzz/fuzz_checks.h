#pragma once
// What the fuzz targets of the workstation's readers check beyond "no crash"; the libFuzzer mains
// and the replay of saved inputs (tests) call the same functions. A failed check aborts.

#include <cstddef>
#include <cstdint>

namespace velmora::workstation::fuzz {

// Stored report text: the text read comes back unchanged through our writer and the reader.
void checkRtfReader(const uint8_t* data, size_t size);
// Word template: the first byte picks a whole .docx (odd) or a document part inside a sound
// package (even); a fill either writes a document whose parts parse, or fails and leaves no file.
void checkWordFiller(const uint8_t* data, size_t size);
// Report template: a layout read has only finite sizes and places in range, and reads the same
// again.
void checkReportLayout(const uint8_t* data, size_t size);
// Hand-over file: the record holds what the INI reader reads, and a write changes its key only.
void checkHandOver(const uint8_t* data, size_t size);

}  // namespace velmora::workstation::fuzz
