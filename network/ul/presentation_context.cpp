/*
 * Fills the user's offered contexts, builds the A-ASSOCIATE-RQ from them, answers a decoded
 * request on the provider side, and looks contexts up once both PDUs exist. PresentationContexts
 * is the shared state: SetDefaultContexts, SetFileContext and OfferStoreContext shape its slots
 * and store offers before BuildAssoRq reads them. AcceptAsso turns a request into an encoded
 * accept or reject through BuildAssoAc. Afterwards SelectStoreContext, CheckPresContext and
 * FindAcceptedContext match the request's context ids against the accept's results to choose or
 * check the context a message goes out under.
 */
#include "ul/presentation_context.h"

#include <algorithm>

#include "ul/pdu_codec.h"

namespace velmora::network {

void SetDefaultContexts(PresentationContexts& contexts) {
  // Every slot is cleared because BuildAssoRq stops at the first zero entry, so stale slots would
  // otherwise still be offered.
  contexts.AbsSynList.fill(0);
  for (auto& codes : contexts.TranSynList) codes.fill(0);
  contexts.AbsSynList[0] = UidTable::kVerification;
  contexts.TranSynList[0] = {1, 2, 3, 0};
}

bool SetFileContext(PresentationContexts& contexts, const UidTable& table,
                    std::string_view sopClassUid, int transferSyntaxCode) {
  const std::string uid = trimUidText(sopClassUid);
  contexts.StoreSopClassUID = uid;
  const int index = table.abstractSyntaxIndex(uid);
  // Index 0 is the table's "not found"; slot 1 then keeps whatever it held, but StoreSopClassUID
  // was already replaced.
  if (index == 0) return false;
  contexts.AbsSynList[1] = index;
  // Zeroing slot 2 ends the slot list, so only slots 0 and 1 are offered; zeroing code 1 ends slot
  // 1's codes after the file's single code.
  contexts.AbsSynList[2] = 0;
  contexts.TranSynList[1][0] = transferSyntaxCode;
  contexts.TranSynList[1][1] = 0;
  return true;
}

namespace {

bool isNativeCode(int code) { return code >= 1 && code <= 3; }

}  // namespace

void OfferStoreContext(PresentationContexts& contexts, std::string_view sopClassUid,
                       int transferSyntaxCode) {
  const auto offer = [&](StoreOffer&& wanted) {
    // Duplicates are judged on class and the exact code list in order, so {2,1} and {1,2} count as
    // different offers.
    const auto same = [&](const StoreOffer& o) {
      return o.sopClassUid == wanted.sopClassUid && o.codes == wanted.codes;
    };
    if (std::none_of(contexts.storeOffers.begin(), contexts.storeOffers.end(), same))
      contexts.storeOffers.push_back(std::move(wanted));
  };
  const std::string uid = trimUidText(sopClassUid);
  offer({uid, {transferSyntaxCode}});
  // A non-native syntax gets only its own context, since no conversion to it or from it exists.
  if (!isNativeCode(transferSyntaxCode)) return;
  // A context of its own for the file's syntax lets the peer take the data set as it is.
  StoreOffer others{uid, {}};
  // The order 2, 1, 3 sets the preference, e.g. a file in code 2 gives a second context with codes
  // {1, 3}, and a file in code 3 gives {2, 1}.
  for (int code : {2, 1, 3})
    if (code != transferSyntaxCode) others.codes.push_back(code);
  offer(std::move(others));
}

platform::Result<TAssoPdu> BuildAssoRq(const UidTable& table, const PresentationContexts& contexts,
                                       const AssociationSettings& settings) {
  TAssoPdu rq;
  rq.pduType = PduType::AssociateRq;
  rq.calledAETitle = settings.calledAETitle;
  rq.callingAETitle = table.ownAeTitle();
  for (int slot = 0; slot < kContextSlots && contexts.AbsSynList[slot] != 0; ++slot) {
    TPresContextItem ctx;
    // Slot 0 gets id 1 and slot 1 gets id 3, matching the 2i + 1 rule in the header.
    ctx.contextId = static_cast<uint8_t>(2 * slot + 1);
    ctx.abstractSyntax.uid = table[contexts.AbsSynList[slot]];
    for (int code : contexts.TranSynList[slot]) {
      if (code == 0) break;
      const std::string& ts = table.transferSyntaxUid(code);
      // Codes the table has no UID for are dropped, so a context can go out with no transfer
      // syntax.
      if (!ts.empty()) ctx.transferSyntaxes.push_back({ts});
    }
    rq.presContexts.push_back(std::move(ctx));
  }
  for (const StoreOffer& offer : contexts.storeOffers) {
    // The check runs before each push, so at most 128 contexts go out and the last id is 2 * 127 +
    // 1 = 255, which still fits a byte.
    if (rq.presContexts.size() >= kMaxContexts)
      return platform::failure("more presentation contexts than a request can hold");
    TPresContextItem ctx;
    // Store offers take the ids that follow the slots, e.g. after two slots the first offer gets
    // id 5.
    ctx.contextId = static_cast<uint8_t>(2 * rq.presContexts.size() + 1);
    ctx.abstractSyntax.uid = offer.sopClassUid;
    for (int code : offer.codes) {
      const std::string& ts = table.transferSyntaxUid(code);
      if (!ts.empty()) ctx.transferSyntaxes.push_back({ts});
    }
    rq.presContexts.push_back(std::move(ctx));
  }
  if (rq.presContexts.empty()) return platform::failure("no presentation context offered");
  rq.userInfo.maxLength = settings.maxPduLength;
  rq.userInfo.impleClassUid.value = settings.impleClassUid;
  rq.userInfo.impleVerName.value = settings.impleVersionName;
  // Length fields are checked only once the whole request is built, so an oversized PDU is never
  // returned.
  if (!assoFits(rq)) return platform::failure("an item of the request is too long");
  return rq;
}

TAssoPdu BuildAssoAc(const TAssoPdu& request, const UidTable& table,
                     const AssociationSettings& settings) {
  TAssoPdu ac;
  ac.pduType = PduType::AssociateAc;
  ac.calledAETitle = request.calledAETitle;
  ac.callingAETitle = request.callingAETitle;
  ac.appContext = request.appContext;
  for (const TPresContextItem& offered : request.presContexts) {
    TPresContextItem ctx;
    ctx.contextId = offered.contextId;
    ctx.result = kContextTransferSyntaxesNotSupported;
    // The first offered syntax the table knows wins. When none is known, implicit little endian
    // still fills the single syntax slot and the result stays "not supported".
    std::string chosen(kImplicitLittleEndianUid);
    for (const TTranSyntaxItem& ts : offered.transferSyntaxes) {
      if (table.transferSyntaxCode(ts.uid) != 0) {
        chosen = ts.uid;
        ctx.result = kContextAccepted;
        break;
      }
    }
    // An unknown abstract syntax overrides the result even when a transfer syntax was found.
    if (table.abstractSyntaxIndex(offered.abstractSyntax.uid) == 0) {
      ctx.result = kContextAbstractSyntaxNotSupported;
    }
    ctx.abstractSyntax = offered.abstractSyntax;
    ctx.transferSyntaxes.push_back({chosen});
    ac.presContexts.push_back(std::move(ctx));
  }
  ac.userInfo.maxLength = settings.maxPduLength;
  ac.userInfo.impleClassUid.value = settings.impleClassUid;
  ac.userInfo.impleVerName.value = settings.impleVersionName;
  return ac;
}

platform::Result<AcceptAssoResult> AcceptAsso(const std::vector<std::string>& acceptAETitles,
                                              const TAssoPdu& request, const UidTable& table,
                                              const AssociationSettings& settings) {
  const std::string caller = trimUidText(request.callingAETitle);
  const bool accepted = std::any_of(
      acceptAETitles.begin(), acceptAETitles.end(),
      [&](const std::string& entry) { return entry == " " || trimUidText(entry) == caller; });
  AcceptAssoResult result;
  if (accepted) {
    result.accept = BuildAssoAc(request, table, settings);
    // An accept too long for its fields fails the call rather than being encoded.
    if (!assoFits(result.accept)) return platform::failure("an item of the accept is too long");
    result.reply = encodeAssoPdu(result.accept);
    result.nextState = kStateAnsweringRequest;
  } else {
    result.reply = encodeAssoRj(kCallingAeRejected);
    result.nextState = kStateAwaitingClose;
  }
  return result;
}

uint8_t FindContextId(const TAssoPdu& request, std::string_view abstractSyntaxUid) {
  for (const TPresContextItem& ctx : request.presContexts) {
    // The first matching context wins. Ids are odd, so 0 can stand for "none".
    if (ctx.abstractSyntax.uid == abstractSyntaxUid) return ctx.contextId;
  }
  return 0;
}

namespace {

// 0 when the accept took context `id`, else 80200 + its result. A context the accept left
// out counts as refused by the provider.
int32_t acceptedResult(const TAssoPdu& accept, uint8_t id) {
  for (const TPresContextItem& ctx : accept.presContexts) {
    if (ctx.contextId == id) {
      // For example, a context answered with result 3 gives 80203.
      return ctx.result == kContextAccepted ? kResOk : kResContextRefusedBase + ctx.result;
    }
  }
  return kResContextRefusedBase + kContextProviderRejection;
}

}  // namespace

StoreContext SelectStoreContext(const TAssoPdu& request, const TAssoPdu& accept,
                                std::string_view sopClassUid, int dataCode, const UidTable& table) {
  StoreContext converted;
  int32_t refused = kResOk;
  bool offered = false;
  // Every context offering the class is scanned. An exact syntax match returns at once, while the
  // first native-to-native conversion is only remembered. For example, with data in code 1, if
  // context 5 is refused and context 7 is accepted in code 2, the result is {0, 7, 2}.
  for (const TPresContextItem& ctx : request.presContexts) {
    if (ctx.abstractSyntax.uid != sopClassUid) continue;
    offered = true;
    const std::optional<AcceptedContext> accepted =
        FindAcceptedContext(accept, ctx.contextId, table);
    if (!accepted) {
      // Only the first refusal is kept for reporting.
      if (refused == kResOk) refused = acceptedResult(accept, ctx.contextId);
      continue;
    }
    // A syntax outside the table is none the data set is in or can be converted to.
    const int code = table.transferSyntaxCode(trimUidText(accepted->transferSyntaxUid));
    // The code != 0 test keeps a data code of 0 from matching an accepted syntax the table does
    // not know.
    if (code != 0 && code == dataCode) return {kResOk, ctx.contextId, dataCode};
    if (converted.contextId == 0 && isNativeCode(dataCode) && isNativeCode(code))
      converted = {kResOk, ctx.contextId, code};
  }
  if (converted.contextId != 0) return converted;
  if (!offered) return {kResNoStoreContext, 0, 0};
  if (refused != kResOk) return {refused, 0, 0};
  // Reached when the class was offered and accepted, but only in syntaxes the data set cannot be
  // sent in.
  return {kResContextRefusedBase + kContextTransferSyntaxesNotSupported, 0, 0};
}

int32_t CheckPresContext(int kind, const TAssoPdu& request, const TAssoPdu& accept,
                         const PresentationContexts& contexts, const UidTable& table) {
  if (kind == kContextKindStore) {
    // A store is judged by the first context that offered the file's class, regardless of its
    // transfer syntaxes.
    const uint8_t id = FindContextId(request, contexts.StoreSopClassUID);
    if (id == 0) return kResNoStoreContext;
    return acceptedResult(accept, id);
  }
  if (kind != kContextKindEcho) return kResFailed;

  const uint8_t id = FindContextId(request, table[UidTable::kVerification]);
  if (id == 0) return kResNoVerificationContext;
  if (const int32_t r = acceptedResult(accept, id); r != kResOk) return r;
  bool verificationSlot = false;
  // Each verification slot must offer at least one of codes 1 to 3; a request built without any
  // verification slot also fails.
  for (int slot = 0; slot < kContextSlots && contexts.AbsSynList[slot] != 0; ++slot) {
    if (contexts.AbsSynList[slot] != UidTable::kVerification) continue;
    verificationSlot = true;
    bool usable = false;
    for (int code : contexts.TranSynList[slot]) {
      if (code == 0) break;
      usable = usable || code == 1 || code == 2 || code == 3;
    }
    if (!usable) return kResFailed;
  }
  return verificationSlot ? kResOk : kResFailed;
}

std::optional<AcceptedContext> FindAcceptedContext(const TAssoPdu& accept, uint8_t contextId,
                                                   const UidTable& table) {
  for (const TPresContextItem& ctx : accept.presContexts) {
    // A context that is present but refused is treated the same as a missing one.
    if (ctx.contextId != contextId || ctx.result != kContextAccepted) continue;
    AcceptedContext found;
    found.contextId = contextId;
    if (!ctx.transferSyntaxes.empty()) found.transferSyntaxUid = ctx.transferSyntaxes.front().uid;
    const int code = table.transferSyntaxCode(trimUidText(found.transferSyntaxUid));
    // When the accepted syntax maps to no code in the table, code 1 is assumed.
    found.transferSyntaxCode = code != 0 ? code : 1;
    return found;
  }
  return std::nullopt;
}

}  // namespace velmora::network
