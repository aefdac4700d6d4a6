// tessaro-convert IN OUT
// Loads IN through the network control's LoadDicomFile and writes it with SaveDicomFile (its own
// transfer syntax, file meta, group lengths when IN had them). Exit 0 on success, 1 otherwise.

#include <exception>

#include "dicom/io/dcm_reader.h"
#include "tessaro_user_driver.h"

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

int run(char** argv) {
  velmora::tools::UserSession session;
  auto& control = session.controller;
  if (control.LoadDicomFile(argv[1]) != 0) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], loadFailure(argv[1]).c_str());
    return 1;
  }
  if (control.SaveDicomFile(argv[2]) != 0) {
    std::fprintf(stderr, "cannot save %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessaro-convert IN OUT\n");
    return 1;
  }
  try {
    return run(argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
