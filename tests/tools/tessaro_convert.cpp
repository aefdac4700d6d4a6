// tessaro-convert IN OUT
// Loads IN through the network control's LoadDicomFile and writes it with SaveDicomFile (its own
// transfer syntax, file meta, group lengths when IN had them). Exit 0 on success, 1 otherwise.

#include "tessaro_driver.h"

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
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  control->SaveDicomFile(tools::wide(argv[2]), &res);
  if (res != 0) {
    std::fprintf(stderr, "cannot save %s\n", argv[2]);
    return 1;
  }
  return 0;
}
