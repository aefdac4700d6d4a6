// tessaro-listen PORT AE OUTDIR
// The network control as service class provider, accepting any calling AE title: saves each
// received data set with SaveDicomFile into OUTDIR as <SOP Instance UID>.dcm and answers status
// 0 (0xC000 when it cannot be saved). The saved data set is let go of at once, so that an idle
// listener holds no large message. Runs until killed.

#include <filesystem>

#include "tessaro_driver.h"

namespace {

// A file name from a UID: digits and dots only.
std::string safeName(const std::string& uid, int count) {
  const bool plain = !uid.empty() && uid.size() <= 64 &&
                     uid.find_first_not_of("0123456789.") == std::string::npos && uid[0] != '.';
  return (plain ? uid : "received-" + std::to_string(count)) + ".dcm";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 4) {
    std::fprintf(stderr, "usage: tessaro-listen PORT AE OUTDIR\n");
    return 1;
  }
  tools::DriverSession session(argc, argv);
  auto& control = session.control;
  network::TTessaro* tessaro = session.tessaro;
  const std::filesystem::path outDir = argv[3];
  int count = 0;

  platform::ComPtr<network::ITessaroEvents> events;
  auto* sinkObject = new tools::DriverEvents;
  *events.put() = sinkObject;
  sinkObject->onReceive = [&](std::int32_t type, std::int32_t* status) {
    if (type != 1) return;
    const auto path = outDir / safeName(tessaro->controller().data().SopInstanceUid(), ++count);
    std::int32_t res = -1;
    control->SaveDicomFile(QString::fromStdString(path.string()).toStdU16String(), &res);
    *status = res == 0 ? 0 : 0xC000;
    tessaro->controller().data().Release();
  };
  tessaro->SetEventSink(events.get());

  std::int32_t res = -1;
  control->BeginAssoSCP(tools::wide(argv[2]), std::atoi(argv[1]), 1,
                        network::Variant(std::vector<std::u16string>{u" "}),
                        tools::kDriverImplementationUid, u"TESSARO", 65536, 30, 30, 30, &res);
  if (res != 0) {
    std::fprintf(stderr, "cannot listen on %s: %d\n", argv[1], res);
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  return session.app.exec();
}
