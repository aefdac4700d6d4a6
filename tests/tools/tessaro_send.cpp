// tessaro-send HOST PORT CALLED FILE...
// Loads each file into the network control and C-STOREs it on one association (blocking mode;
// the files share the first file's SOP class and transfer syntax). Exit 0 when every status is
// 0, else 1 with the result codes.

#include "tessaro_driver.h"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc < 5) {
    std::fprintf(stderr, "usage: tessaro-send HOST PORT CALLED FILE...\n");
    return 1;
  }
  tools::DriverSession session(argc, argv);
  auto& control = session.control;
  std::int32_t res = -1;
  control->LoadDicomFile(tools::wide(argv[4]), &res);
  if (res != 0) {
    std::printf("cannot load %s\n", argv[4]);
    return 1;
  }
  control->BeginAssoSCU(u"TESSARO", std::atoi(argv[2]), 0, tools::wide(argv[1]),
                        tools::wide(argv[3]), tools::kDriverImplementationUid, u"TESSARO",
                        tools::kDriverMaxPdu, 1, tools::kDriverTimeout, tools::kDriverTimeout,
                        &res);
  if (res != 0) {
    std::printf("association %d\n", res);
    return 1;
  }
  bool allStored = true;
  for (int i = 4; i < argc; ++i) {
    if (i > 4) control->LoadDicomFile(tools::wide(argv[i]), &res);
    std::int32_t status = -1;
    if (i == 4 || res == 0) control->SendDicomMessage(1, &status);
    if (status != 0) {
      std::printf("%s %d\n", argv[i], status);
      allStored = false;
    }
  }
  control->DicomRelease(&res);
  if (res != 0) std::printf("release %d\n", res);
  return allStored ? 0 : 1;
}
