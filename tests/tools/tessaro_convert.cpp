// tessaro-convert IN OUT
// Loads IN through the network control's LoadDicomFile and writes it with SaveDicomFile (its own
// transfer syntax, file meta, group lengths when IN had them). Exit 0 on success, 1 otherwise.

#include "dicom/io/dcm_reader.h"
#include "tessaro_driver.h"

namespace {

// Why the file does not load, from the reader the control's loader is built on.
std::string loadFailure(const char* path) {
  velmora::dicom::DcmCoreState state;
  velmora::dicom::DcmParseOptions options;
  options.cutNativeFrames = false;
  std::string message;
  if (velmora::dicom::LoadDicomFile(path, state, options, &message) != 0) return message;
  return "the network control refused its data set";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessaro-convert IN OUT\n");
    return 1;
  }
  tools::DriverSession session(argc, argv);
  auto& control = session.control;
  std::int32_t res = -1;
  control->LoadDicomFile(tools::wide(argv[1]), &res);
  if (res != 0) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], loadFailure(argv[1]).c_str());
    return 1;
  }
  control->SaveDicomFile(tools::wide(argv[2]), &res);
  if (res != 0) {
    std::fprintf(stderr, "cannot save %s\n", argv[2]);
    return 1;
  }
  return 0;
}
