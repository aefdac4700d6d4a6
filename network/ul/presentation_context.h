#pragma once
// The contexts the user offers, the provider's answer to a request, and the context lookups
// of both sides.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "ul/codes.h"
#include "ul/pdu.h"
#include "ul/uid_table.h"

namespace velmora::network {

constexpr int kContextSlots = 33;
constexpr int kTransferCodesPerSlot = 4;
// Context ids are odd and below 256.
constexpr int kMaxContexts = 128;

// A storage context offered after the slots, for any SOP class (the table's or not): the
// transfer syntax codes in order of preference.
struct StoreOffer {
  std::string sopClassUid;
  std::vector<int> codes;
};

// Offered contexts: slot i (up to the first 0) offers UidTable entry AbsSynList[i] with the
// transfer syntax codes of TranSynList[i] (up to the first 0), under context id 2i + 1.
struct PresentationContexts {
  std::array<int, kContextSlots> AbsSynList{};
  std::array<std::array<int, kTransferCodesPerSlot>, kContextSlots> TranSynList{};
  std::string StoreSopClassUID;         // SOP class of the data set last loaded from a file
  std::vector<StoreOffer> storeOffers;  // offered after the slots, ids following theirs
};

// Verification alone, in implicit, explicit little and explicit big endian.
void SetDefaultContexts(PresentationContexts& contexts);

// Offers the loaded file's SOP class in slot 1 with its own transfer syntax. A class that is
// not among entries 1 to 35 leaves slot 1 as it was; StoreSopClassUID is taken in any case.
// Gives whether slot 1 was set.
bool SetFileContext(PresentationContexts& contexts, const UidTable& table,
                    std::string_view sopClassUid, int transferSyntaxCode);

// Offers `sopClassUid` in `transferSyntaxCode` after the slots, once per pair; for a native
// syntax (implicit, explicit little or big endian) a second context offers the two others, to
// which a data set can be converted.
void OfferStoreContext(PresentationContexts& contexts, std::string_view sopClassUid,
                       int transferSyntaxCode);

// What one side puts into its A-ASSOCIATE-RQ or -AC besides the contexts.
struct AssociationSettings {
  std::string calledAETitle;  // the user's peer; unused by the provider
  std::string impleClassUid;
  std::string impleVersionName;
  uint32_t maxPduLength = 0;
};

// The user's request: calling AE title from the table's own entry. Fails when no context is
// offered or an item would not fit its length field (see assoFits).
platform::Result<TAssoPdu> BuildAssoRq(const UidTable& table, const PresentationContexts& contexts,
                                       const AssociationSettings& settings);

// The provider's accept of a decoded request: every context answered in request order.
TAssoPdu BuildAssoAc(const TAssoPdu& request, const UidTable& table,
                     const AssociationSettings& settings);

struct AcceptAssoResult {
  int32_t nextState = kStateAwaitingClose;
  std::vector<uint8_t> reply;  // the encoded accept or reject
  TAssoPdu accept;             // the accept sent, when accepted
};

// Judges the calling AE title against `acceptAETitles` (" " accepts anyone) and builds the
// reply: accept with next state 3, or the reject with next state 13. Fails when the accept
// would not fit its length fields (the provider's own texts too long).
platform::Result<AcceptAssoResult> AcceptAsso(const std::vector<std::string>& acceptAETitles,
                                              const TAssoPdu& request, const UidTable& table,
                                              const AssociationSettings& settings);

// Context id under which `request` offered `abstractSyntaxUid`; 0 when none.
uint8_t FindContextId(const TAssoPdu& request, std::string_view abstractSyntaxUid);

constexpr int kContextKindEcho = 0;
constexpr int kContextKindStore = 1;

// The context a data set of `sopClassUid` in transfer syntax `dataCode` goes out under: an
// accepted one in its own syntax, else one accepted in another native syntax when its own is
// native (the data set is then converted). result is 0, or: 0x80008 when the class was not
// offered, 80200 + the result of the first refused context, 80204 when only syntaxes it cannot
// be converted to were accepted.
struct StoreContext {
  int32_t result = kResOk;
  uint8_t contextId = 0;
  int transferSyntaxCode = 0;
};
StoreContext SelectStoreContext(const TAssoPdu& request, const TAssoPdu& accept,
                                std::string_view sopClassUid, int dataCode, const UidTable& table);

// Whether a C-ECHO or C-STORE may go out on the association: 0, or the result code.
int32_t CheckPresContext(int kind, const TAssoPdu& request, const TAssoPdu& accept,
                         const PresentationContexts& contexts, const UidTable& table);

struct AcceptedContext {
  uint8_t contextId = 0;
  std::string transferSyntaxUid;
  int transferSyntaxCode = 1;  // 1 when the syntax is none of the table's
};

// The provider's context of a received message: an accepted context of the sent accept.
std::optional<AcceptedContext> FindAcceptedContext(const TAssoPdu& accept, uint8_t contextId,
                                                   const UidTable& table);

}  // namespace velmora::network
