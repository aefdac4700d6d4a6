// tessaro-send HOST PORT CALLED FILE...
// Loads each file into the network control and C-STOREs it on one association (blocking mode;
// the files share the first file's SOP class and transfer syntax). Exit 0 when every status is
// 0, else 1 with the result codes.

#include <exception>

#include "tessaro_user_driver.h"

namespace {

int run(int argc, char** argv) {
  velmora::tools::UserSession session;
  auto& control = session.controller;
  if (control.LoadDicomFile(argv[4]) != 0) {
    std::printf("cannot load %s\n", argv[4]);
    return 1;
  }
  std::int32_t res = session.beginAssociation(argv[1], argv[2], argv[3]);
  if (res != 0) {
    std::printf("association %d\n", res);
    return 1;
  }
  bool allStored = true;
  for (int i = 4; i < argc; ++i) {
    if (i > 4) res = control.LoadDicomFile(argv[i]);
    std::int32_t status = -1;
    if (i == 4 || res == 0)
      status = control.scu().SendDicomMessage(velmora::network::kMessageStore);
    if (status != 0) {
      std::printf("%s %d\n", argv[i], status);
      allStored = false;
    }
  }
  res = control.scu().DicomRelease();
  if (res != 0) std::printf("release %d\n", res);
  return allStored ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: tessaro-send HOST PORT CALLED FILE...\n");
    return 1;
  }
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
