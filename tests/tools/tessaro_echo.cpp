// tessaro-echo HOST PORT CALLED [CALLING]
// C-ECHO as service class user through the network control (blocking mode); prints the status
// or the result code. Exit 0 when the status is 0.

#include "tessaro_driver.h"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: tessaro-echo HOST PORT CALLED [CALLING]\n");
    return 1;
  }
  tools::DriverSession session(argc, argv);
  auto& control = session.control;
  std::int32_t res = -1;
  control->BeginAssoSCU(tools::wide(argc == 5 ? argv[4] : "TESSARO"), std::atoi(argv[2]), 0,
                        tools::wide(argv[1]), tools::wide(argv[3]), tools::kDriverImplementationUid,
                        u"TESSARO", tools::kDriverMaxPdu, 1, tools::kDriverTimeout,
                        tools::kDriverTimeout, &res);
  if (res != 0) {
    std::printf("association %d\n", res);
    return 1;
  }
  std::int32_t status = -1;
  control->SendDicomMessage(48, &status);
  std::printf("%d\n", status);
  control->DicomRelease(&res);
  return status == 0 ? 0 : 1;
}
