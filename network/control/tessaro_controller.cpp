/*
 * Holds the state that both associations share. Each gets the UID table and the data set; the user
 * side also gets the offered contexts, and the provider side the record of what it last received.
 */
#include "control/tessaro_controller.h"

namespace velmora::network {

TessaroController::TessaroController(ScuPort& scuPort, ScuEvents& scuEvents, ScpPort& scpPort,
                                     ScpEvents& scpEvents)
    : scu_(UidTable_, contexts_, data_, scuPort, scuEvents),
      scp_(UidTable_, data_, lastReceived_, scpPort, scpEvents) {
  // Runs after scu_ and scp_ are built, which are declared after contexts_.
  SetDefaultContexts(contexts_);
}

int32_t TessaroController::LoadDicomFile(const std::filesystem::path& path) {
  if (data_.LoadDicomFile(path) != 0) return -1;
  // Only a successful load changes the offered file context.
  SetFileContext(contexts_, UidTable_, data_.SopClassUid(), data_.TransferSyntax());
  return 0;
}

int32_t TessaroController::SaveDicomFile(const std::filesystem::path& path) {
  return data_.SaveAsDicomToFile(path, data_.HasGroupLengths(), lastReceived_);
}

}  // namespace velmora::network
