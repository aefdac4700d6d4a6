#pragma once
// The network control's Qt-free controller: the UID table and offered contexts, the data set and
// what the provider last received. The control object converts automation arguments and calls one
// member of this class per automation member.

#include <cstdint>
#include <filesystem>
#include <string>

#include "assoc/ports.h"
#include "assoc/scp_association.h"
#include "assoc/scu_association.h"
#include "dataset/control_data_set.h"
#include "ul/presentation_context.h"
#include "ul/uid_table.h"

namespace velmora::network {

class TessaroController {
 public:
  TessaroController(ScuPort& scuPort, ScuEvents& scuEvents, ScpPort& scpPort, ScpEvents& scpEvents);

  UidTable& uidTable() { return UidTable_; }
  PresentationContexts& contexts() { return contexts_; }
  ControlDataSet& data() { return data_; }
  SaveMetaSource& lastReceived() { return lastReceived_; }
  ScuAssociation& scu() { return scu_; }
  ScpAssociation& scp() { return scp_; }

  // Loads the file as the data set and offers its SOP class in the file context: 0 or -1.
  int32_t LoadDicomFile(const std::filesystem::path& path);
  // Writes the data set in its own transfer syntax with file meta: 0 or -1.
  int32_t SaveDicomFile(const std::filesystem::path& path);

 private:
  UidTable UidTable_;
  PresentationContexts contexts_;
  ControlDataSet data_;
  SaveMetaSource lastReceived_;
  ScuAssociation scu_;
  ScpAssociation scp_;
};

}  // namespace velmora::network
