// tessaro-send HOST PORT CALLED FILE...
// Loads each file into the network control and C-STOREs it on one association (blocking mode).
// The request offers a context for every SOP class and transfer syntax among the files, a native
// syntax with the other native ones beside it; a data set goes out in its own syntax, or
// converted to the native one the peer accepted. A warning status is reported in hex and counts
// as stored, as does success; any other status or result is reported and makes the exit status 1.
// A file whose contexts no longer fit the request is reported as not stored.

#include <cinttypes>
#include <exception>
#include <vector>

#include "network/dimse/status_kind.h"
#include "network/ul/presentation_context.h"
#include "tessaro_user_driver.h"

namespace {

using velmora::network::StatusKind;

// Prints what became of a file that was not simply stored; true when it is stored.
bool report(const char* file, std::int32_t result) {
  if (result < 0 || result > 0xFFFF) {
    std::printf("%s: not stored, result code %" PRId32 " (0x%" PRIX32 ")\n", file, result,
                static_cast<std::uint32_t>(result));
    return false;
  }
  switch (velmora::network::statusKind(result)) {
    case StatusKind::Success:
      return true;
    case StatusKind::Warning:
      std::printf("%s: stored with warning 0x%04" PRIX32 "\n", file,
                  static_cast<std::uint32_t>(result));
      return true;
    case StatusKind::Failure:
      break;
  }
  std::printf("%s: failed with status 0x%04" PRIX32 "\n", file, static_cast<std::uint32_t>(result));
  return false;
}

int run(int argc, char** argv) {
  velmora::tools::UserSession session;
  auto& control = session.controller;
  bool allStored = true;
  std::vector<const char*> files;
  for (int i = 4; i < argc; ++i) {
    if (control.LoadDicomFile(argv[i]) != 0) {
      std::printf("cannot load %s\n", argv[i]);
      allStored = false;
      continue;
    }
    // One request holds kMaxContexts contexts, the verification one among them: a file whose
    // contexts no longer fit is not offered but reported, and the others are still sent.
    auto& offers = control.contexts().storeOffers;
    const std::size_t before = offers.size();
    velmora::network::OfferStoreContext(control.contexts(), control.data().SopClassUid(),
                                        control.data().TransferSyntax());
    if (offers.size() + 1 > static_cast<std::size_t>(velmora::network::kMaxContexts)) {
      offers.resize(before);
      std::printf("%s: not stored, no room for its presentation context in the association\n",
                  argv[i]);
      allStored = false;
      continue;
    }
    files.push_back(argv[i]);
  }
  if (files.empty()) return 1;
  // Verification and the files' contexts: the slot of the last file loaded would repeat one.
  velmora::network::SetDefaultContexts(control.contexts());
  std::int32_t res = session.beginAssociation(argv[1], argv[2], argv[3]);
  if (res != 0) {
    std::printf("association %d\n", res);
    return 1;
  }
  for (const char* file : files) {
    std::int32_t result = control.LoadDicomFile(file);
    if (result == 0) result = control.scu().SendDicomMessage(velmora::network::kMessageStore);
    allStored = report(file, result) && allStored;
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
