// dcm-walk FILE: parses a DICOM file and prints one line per element of its data set,
// "LEVEL (gggg,eeee) VR VL" (VR "--" for items and delimiters, VL -1 for undefined). Exit 0;
// on a failed parse it prints the reader's message and exits 1. A peer check compares this
// listing with dcmdump's.

#include <cstdio>
#include <string>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/io/dcm_reader.h"

using namespace velmora::dicom;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dcm-walk FILE\n");
    return 2;
  }
  DcmCoreState state;
  std::string message;
  if (LoadDicomFile(argv[1], state, {}, &message) != 0) {
    std::printf("%s\n", message.c_str());
    return 1;
  }
  for (const TDcmElem& e : state.DataSet->ElemList) {
    const char* vr = GroupOfTag(e.Tag) == kItemGroup || e.VR.empty() ? "--" : e.VR.c_str();
    std::printf("%d (%04x,%04x) %s %d\n", e.ElemLevel, GroupOfTag(e.Tag), ElementOfTag(e.Tag), vr, e.VL);
  }
  return 0;
}
