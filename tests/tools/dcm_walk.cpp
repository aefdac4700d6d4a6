// dcm-walk FILE [--save OUT TS]: parses a DICOM file and prints one line per element of its data
// set, "LEVEL (gggg,eeee) VR VL" (VR "--" for items and delimiters, VL -1 for undefined). With
// --save it then writes the parsed file again with the DICOM writer to transfer syntax code TS
// (1, 2, 3, 4/5 JPEG, 522 RLE), whatever its pixel layout. Exit 0; on a failed parse or save it
// prints the reason and exits 1. A peer check compares the listing with dcmdump's.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/writer/dcm_writer.h"

using namespace velmora::dicom;

namespace {

int usage() {
  std::fprintf(stderr, "usage: dcm-walk FILE [--save OUT TS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) return usage();
  int target = 0;
  if (argc == 5) {
    const std::string_view ts = argv[4];
    if (std::string_view(argv[2]) != "--save" ||
        std::from_chars(ts.data(), ts.data() + ts.size(), target).ec != std::errc{}) {
      return usage();
    }
  }
  DcmCoreState state;
  std::string message;
  DcmParseOptions options;
  options.cutNativeFrames = target != 0;  // a walk needs the elements, not the pixel values
  if (LoadDicomFile(argv[1], state, options, &message) != 0) {
    std::printf("%s\n", message.c_str());
    return 1;
  }
  for (const TDcmElem& e : state.DataSet->ElemList) {
    const char* vr = GroupOfTag(e.Tag) == kItemGroup || e.VR.empty() ? "--" : e.VR.c_str();
    std::printf("%d (%04x,%04x) %s %d\n", e.ElemLevel, GroupOfTag(e.Tag), ElementOfTag(e.Tag), vr,
                e.VL);
  }
  if (target != 0) {
    FramesToLittleEndian(state);
    SaveAsDicomArgs args;
    args.TranSynIndex = target;
    if (!SaveAsDicom(argv[3], MakeSaveSource(state), args, &message)) {
      std::printf("cannot save: %s\n", message.c_str());
      return 1;
    }
  }
  return 0;
}
