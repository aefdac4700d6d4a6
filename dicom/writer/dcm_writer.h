#pragma once
// The Part 10 writer: SaveAsDicom writes the owner's data set and frames as a DICOM file in
// implicit VR little endian, explicit VR little endian, explicit VR big endian, JPEG baseline
// (8-bit), JPEG extended (12-bit) or RLE lossless, with or without file meta information and
// group lengths, with all frames or only the one shown. The owner's data set is never changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dicom/core/dcm_elem.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/writer/save_source.h"

namespace velmora::dicom {

// Written into an empty (0002,0012) Implementation Class UID.
inline constexpr std::string_view kImplementationClassUID =
    "2.25.257306879604702867431986057763056646716";

struct SaveAsDicomArgs {
  int TranSynIndex = 2;  // target code: 1, 2, 3, 4 or 5 (JPEG, by bits allocated), 522
  bool IncludeGroupLengths = false;
  bool IncludeFileMeta = true;
  bool IsCurrentFrame = false;
  int JpegQt = 90;              // JPEG quality 1-100
  int PlanarConfiguration = 0;  // 8-bit RGB in uncompressed targets: 0 interleaved, 1 planar
};

// The code written for TranSynIndex: 4 and 5 both mean JPEG, 5 for 16 bits allocated, else 4.
int SaveTargetCode(int TranSynIndex, int BitsAllocated);

// Builds the meta written with the file from the owner's meta: 0, or -1 on an error. Empty
// Media Storage SOP Class / Instance UIDs are taken from the data set's (0008,0016) / (0008,0018),
// an empty Implementation Class UID becomes kImplementationClassUID. With `instanceFromDataSet`
// (a save that is a new instance) the data set's (0008,0018) is taken whatever the owner's meta
// holds.
int BuildSaveMeta(TFileMeta& saveMeta, const TFileMeta& controlMeta, int target,
                  const TDcmDataSet* dataSet = nullptr, bool instanceFromDataSet = false);

// Encode one record at `pos` (growing `out` as needed); values are converted from the source's
// byte order to the target's.
void WriteElemImplicitLE(ByteVector& out, size_t& pos, const TDcmElem& record, int sourceCode,
                         int targetCode);
void WriteElemExplicitLE(ByteVector& out, size_t& pos, const TDcmElem& record, int sourceCode,
                         int targetCode);
void WriteElemExplicitBE(ByteVector& out, size_t& pos, const TDcmElem& record, int sourceCode,
                         int targetCode);

// Writes the file atomically (a temporary file beside it, renamed over it on success). True on
// success; on failure no file is created or changed and `message` says why.
bool SaveAsDicom(const std::filesystem::path& FileName, const SaveSource& source,
                 const SaveAsDicomArgs& args, std::string* message = nullptr);

// The bytes SaveAsDicom would write.
std::optional<ByteVector> EncodeDicomFile(const SaveSource& source, const SaveAsDicomArgs& args,
                                          std::string* message = nullptr);

}  // namespace velmora::dicom
