/*
 * Tests the presentation-context layer of an association: the UID table's lookups, how a user
 * builds its request from its context slots and file offers, how it reads the peer's accept to
 * check echo and store contexts and to choose the context a data set goes under, and how a
 * provider answers a request with an accept or a reject. Each test starts from a fresh Scu, whose
 * table, default contexts and settings give the request checked against the golden bytes. acceptOf
 * answers such a request with chosen results, and requestOffering builds a one-context request for
 * the provider side.
 */
#include "ul/presentation_context.h"

#include <gtest/gtest.h>

#include "bytes.h"
#include "pdu_fixtures.h"
#include "ul/codes.h"
#include "ul/pdu_codec.h"

namespace velmora::network {
namespace {

using test::Bytes;

constexpr const char* kCtImage = "1.2.840.10008.5.1.4.1.1.2";
constexpr const char* kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
constexpr const char* kEnhancedMr = "1.2.840.10008.5.1.4.1.1.4.1";

// Index 0 and any index past the last entry give an empty text rather than failing, for the class
// list and the transfer syntaxes alike.
TEST(NetUidTable, HoldsTheListedEntries) {
  const UidTable table;
  EXPECT_EQ(table[1], "1.2.840.10008.1.1");
  EXPECT_EQ(table[3], kCtImage);
  EXPECT_EQ(table[19], "1.2.840.10008.5.1.4.1.1.1.1.1");
  EXPECT_EQ(table[35], "1.2.840.10008.5.1.4.1.1.3");
  EXPECT_EQ(table[36], "");
  EXPECT_EQ(table[0], "");
  EXPECT_EQ(table[5000], "");
  EXPECT_EQ(table.transferSyntaxUid(1), "1.2.840.10008.1.2");
  EXPECT_EQ(table.transferSyntaxUid(4), "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(table.transferSyntaxUid(20), "1.2.840.10008.1.2.4.66");
  EXPECT_EQ(table.transferSyntaxUid(21), "1.2.840.10008.1.2.4.70");
  EXPECT_EQ(table.transferSyntaxUid(22), "1.2.840.10008.1.2.5");
  EXPECT_EQ(table.transferSyntaxUid(23), "");
  EXPECT_EQ(table.transferSyntaxCode("1.2.840.10008.1.2.5"), 22);
  // The code lookup needs an exact match: the trailing blank is not trimmed here, so the padded
  // text has code 0.
  EXPECT_EQ(table.transferSyntaxCode("1.2.840.10008.1.2 "), 0);
}

TEST(NetUidTable, TrimCutsAtNulAndStripsBlanks) {
  EXPECT_EQ(trimUidText("1.2.840.10008.1.2 "), "1.2.840.10008.1.2");
  EXPECT_EQ(trimUidText("  "), " ");
  // The view is given length 5 so the NUL is part of the input; trimming stops at it and drops
  // "CD".
  EXPECT_EQ(trimUidText(std::string_view("AB\0CD", 5)), "AB");
  EXPECT_EQ(trimUidText(""), "");
}

// A requesting user as the tests need it: its own title set on the table and the default contexts
// in place, so its request offers the verification context alone.
struct Scu {
  UidTable table;
  PresentationContexts contexts;
  AssociationSettings settings{"STORESCP", "1.2.3", "V1", 16384};

  Scu() {
    table.setOwnAeTitle("VELMORA");
    SetDefaultContexts(contexts);
  }
  // value() assumes the build succeeds; tests that expect a failure call BuildAssoRq themselves
  // and check reason().
  TAssoPdu request() const { return BuildAssoRq(table, contexts, settings).value(); }
};

TEST(NetUserContexts, FreshControlOffersVerificationAlone) {
  const Scu scu;
  EXPECT_EQ(encodeAssoPdu(scu.request()), test::goldenAssoRq());
}

TEST(NetUserContexts, NoOfferedContextOrOversizeTextGivesNoRequest) {
  Scu scu;
  // 70000 characters cannot fit an item whose length must fit in 65535.
  scu.settings.impleClassUid.assign(70000, '1');
  const platform::Result<TAssoPdu> tooLong = BuildAssoRq(scu.table, scu.contexts, scu.settings);
  EXPECT_FALSE(tooLong.succeeded());
  EXPECT_EQ(tooLong.reason(), "an item of the request is too long");
  // User information exactly full: its maximum length and the two texts with their headers.
  scu.settings.impleClassUid.assign(65535 - 16 - scu.settings.impleVersionName.size(), '1');
  const platform::Result<TAssoPdu> full = BuildAssoRq(scu.table, scu.contexts, scu.settings);
  ASSERT_TRUE(full.succeeded());
  EXPECT_NO_THROW((void)encodeAssoPdu(*full));
  scu.settings.impleClassUid.push_back('1');
  EXPECT_FALSE(BuildAssoRq(scu.table, scu.contexts, scu.settings).succeeded());

  scu.settings.impleClassUid = "1.2.3";
  // Clearing the first abstract-syntax slot leaves nothing to offer, because no file context is
  // set either.
  scu.contexts.AbsSynList[0] = 0;
  const platform::Result<TAssoPdu> none = BuildAssoRq(scu.table, scu.contexts, scu.settings);
  EXPECT_FALSE(none.succeeded());
  EXPECT_EQ(none.reason(), "no presentation context offered");
}

TEST(NetUserContexts, FileContextIsOfferedAsId3WithItsOwnSyntax) {
  Scu scu;
  // The trailing NUL is trimmed, so the offer matches kCtImage; code 4 is the table's
  // "1.2.840.10008.1.2.4.50", checked below.
  EXPECT_TRUE(SetFileContext(scu.contexts, scu.table, std::string(kCtImage) + '\0', 4));
  const TAssoPdu rq = scu.request();
  ASSERT_EQ(rq.presContexts.size(), 2u);
  // Ids are odd: verification holds id 1, so the file's context is the second one, id 3.
  EXPECT_EQ(rq.presContexts[1].contextId, 3);
  EXPECT_EQ(rq.presContexts[1].abstractSyntax.uid, kCtImage);
  ASSERT_EQ(rq.presContexts[1].transferSyntaxes.size(), 1u);
  EXPECT_EQ(rq.presContexts[1].transferSyntaxes[0].uid, "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(FindContextId(rq, kCtImage), 3);
  // A class that was never offered has no context and gives id 0.
  EXPECT_EQ(FindContextId(rq, kSecondaryCapture), 0);
}

// An accept answering `rq` with the given results, in reversed order to show that lookups go
// by context id.
TAssoPdu acceptOf(const TAssoPdu& rq, std::vector<uint8_t> results) {
  TAssoPdu ac;
  ac.pduType = PduType::AssociateAc;
  for (size_t i = 0; i < rq.presContexts.size(); ++i) {
    TPresContextItem ctx;
    ctx.contextId = rq.presContexts[i].contextId;
    // at() throws when fewer results are given than contexts are offered, so each case must list
    // one result per context.
    ctx.result = results.at(i);
    // Every answer names the plain syntax "1.2.840.10008.1.2"; tests that need another one
    // overwrite it.
    ctx.transferSyntaxes = {{"1.2.840.10008.1.2"}};
    ac.presContexts.insert(ac.presContexts.begin(), ctx);
  }
  return ac;
}

TEST(NetUserContexts, CheckPresContextTable) {
  struct Case {
    const char* name;
    std::optional<std::string> fileClass;  // loaded file's SOP class, if any
    std::vector<uint8_t> results;          // the accept's answer per offered context
    int kind;
    int32_t expected;
  };
  // Refusal results 2, 3 and 4 of the checked context come back as 80202, 80203 and 80204; a class
  // outside the table is never offered, so its store check finds no context, and a kind that is
  // neither echo nor store gives -1.
  const std::vector<Case> cases = {
      {"echo accepted", std::nullopt, {0}, kContextKindEcho, 0},
      {"echo refused, abstract syntax", std::nullopt, {3}, kContextKindEcho, 80203},
      {"echo refused by the provider", std::nullopt, {2}, kContextKindEcho, 80202},
      {"store accepted", kCtImage, {0, 0}, kContextKindStore, 0},
      {"store refused, transfer syntax", kCtImage, {0, 4}, kContextKindStore, 80204},
      {"store of a class never offered", kEnhancedMr, {0}, kContextKindStore, 0x80008},
      {"unknown kind", std::nullopt, {0}, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scu scu;
    // Code 1 is used for every file; the return value is ignored, since an unlisted class simply
    // adds no offer.
    if (c.fileClass) SetFileContext(scu.contexts, scu.table, *c.fileClass, 1);
    const TAssoPdu rq = scu.request();
    EXPECT_EQ(CheckPresContext(c.kind, rq, acceptOf(rq, c.results), scu.contexts, scu.table),
              c.expected);
  }
}

// Files' contexts follow the slots, once per class and syntax (a class outside the table too):
// a native syntax alone, then the two other native syntaxes; a compressed one alone.
TEST(NetUserContexts, StoreOffersFollowTheSlotsOncePerClassAndSyntax) {
  Scu scu;
  // Code 2 offers its own syntax (explicitLe) alone in id 3, then the two other native syntaxes
  // together in id 5.
  OfferStoreContext(scu.contexts, kCtImage, 2);
  // The same class with a trailing NUL trims to the same UID and adds nothing.
  OfferStoreContext(scu.contexts, std::string(kCtImage) + '\0', 2);
  OfferStoreContext(scu.contexts, kEnhancedMr, 1);
  // Compressed code 4 gets a single context with only its own syntax, id 11, after the enhanced MR
  // contexts 7 and 9.
  OfferStoreContext(scu.contexts, kCtImage, 4);
  const TAssoPdu rq = scu.request();
  const std::string implicitLe = "1.2.840.10008.1.2", explicitLe = "1.2.840.10008.1.2.1",
                    bigEndian = "1.2.840.10008.1.2.2";
  const struct {
    const char* sopClass;
    std::vector<std::string> syntaxes;
  } expected[] = {
      {kCtImage, {explicitLe}},
      {kCtImage, {implicitLe, bigEndian}},
      {kEnhancedMr, {implicitLe}},
      {kEnhancedMr, {explicitLe, bigEndian}},
      {kCtImage, {"1.2.840.10008.1.2.4.50"}},
  };
  ASSERT_EQ(rq.presContexts.size(), 1 + std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TPresContextItem& ctx = rq.presContexts[i + 1];
    // The offers follow verification, so the i-th gets id 2 * i + 3: 3, 5, 7, 9, 11.
    EXPECT_EQ(ctx.contextId, 2 * i + 3);
    EXPECT_EQ(ctx.abstractSyntax.uid, expected[i].sopClass);
    std::vector<std::string> uids;
    for (const TTranSyntaxItem& ts : ctx.transferSyntaxes) uids.push_back(ts.uid);
    EXPECT_EQ(uids, expected[i].syntaxes);
  }

  Scu full;
  // Each compressed offer adds one context, so verification plus kMaxContexts offers is one
  // context too many.
  for (int i = 0; i < kMaxContexts; ++i)
    OfferStoreContext(full.contexts, "1.2.3." + std::to_string(i), 4);
  EXPECT_FALSE(BuildAssoRq(full.table, full.contexts, full.settings).succeeded());
  full.contexts.storeOffers.pop_back();
  const TAssoPdu most = full.request();
  // With one offer removed the contexts run from 1 to 255 in odd steps, the last odd id that fits
  // in a byte.
  EXPECT_EQ(most.presContexts.back().contextId, 255);
}

// The context a data set goes under: its own syntax first, else a native one it is converted to.
TEST(NetUserContexts, SelectStoreContextTable) {
  const std::string explicitLe = "1.2.840.10008.1.2.1", implicitLe = "1.2.840.10008.1.2",
                    jpeg = "1.2.840.10008.1.2.4.50";
  struct Answer {
    uint8_t result;
    std::string syntax;
  };
  // Result 4 paired with a plain syntax: a refusal the selection must step over.
  const Answer refused{4, implicitLe};
  const struct {
    const char* name;
    int dataCode;
    // The answers to the CT contexts offered in explicit LE (id 3), in the other native
    // syntaxes (id 5) and in JPEG (id 7).
    std::vector<Answer> answers;
    StoreContext expected;
  } cases[] = {
      {"own syntax", 2, {{0, explicitLe}, {0, implicitLe}, {0, jpeg}}, {0, 3, 2}},
      {"native converted", 2, {refused, {0, implicitLe}, {0, jpeg}}, {0, 5, 1}},
      {"own syntax in a later context", 1, {refused, {0, implicitLe}, refused}, {0, 5, 1}},
      {"compressed in its own", 4, {{0, explicitLe}, {0, implicitLe}, {0, jpeg}}, {0, 7, 4}},
      {"compressed never converted", 4, {{0, explicitLe}, {0, implicitLe}, refused}, {80204, 0, 0}},
      {"first refusal answers", 4, {{3, implicitLe}, refused, refused}, {80203, 0, 0}},
      {"syntax outside the table", 1, {{0, "1.2.3"}, refused, refused}, {80204, 0, 0}},
  };
  // "Own syntax in a later context" finds code 1 accepted in id 5; "first refusal answers" reports
  // the refusal of id 3 (80203) though later contexts were refused with 4; an accepted syntax with
  // no table code counts as refused (80204).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scu scu;
    // These two offers give id 3 (explicit LE), id 5 (implicit LE and big endian) and id 7 (JPEG).
    OfferStoreContext(scu.contexts, kCtImage, 2);
    OfferStoreContext(scu.contexts, kCtImage, 4);
    const TAssoPdu rq = scu.request();
    TAssoPdu ac = acceptOf(rq, {0, 0, 0, 0});
    for (TPresContextItem& ctx : ac.presContexts) {
      if (ctx.contextId == 1) continue;
      // Id 3, 5 or 7 picks answer 0, 1 or 2: 5 / 2 - 1 = 1.
      const Answer& answer = c.answers.at(ctx.contextId / 2 - 1);
      ctx.result = answer.result;
      ctx.transferSyntaxes = {{answer.syntax}};
    }
    const StoreContext got = SelectStoreContext(rq, ac, kCtImage, c.dataCode, scu.table);
    EXPECT_EQ(got.result, c.expected.result);
    EXPECT_EQ(got.contextId, c.expected.contextId);
    EXPECT_EQ(got.transferSyntaxCode, c.expected.transferSyntaxCode);
  }
  // With no store offers only verification is in the request, so no context can carry the data
  // set.
  Scu scu;
  const TAssoPdu rq = scu.request();
  EXPECT_EQ(SelectStoreContext(rq, acceptOf(rq, {0}), kCtImage, 2, scu.table).result,
            kResNoStoreContext);
}

TEST(NetUserContexts, UnlistedClassAfterAListedOneKeepsTheEarlierSlot) {
  Scu scu;
  EXPECT_TRUE(SetFileContext(scu.contexts, scu.table, kCtImage, 1));
  // An unlisted class returns false and leaves the CT offer in place, but still becomes the class
  // to store.
  EXPECT_FALSE(SetFileContext(scu.contexts, scu.table, kEnhancedMr, 2));
  const TAssoPdu rq = scu.request();
  ASSERT_EQ(rq.presContexts.size(), 2u);
  EXPECT_EQ(rq.presContexts[1].abstractSyntax.uid, kCtImage);
  EXPECT_EQ(scu.contexts.StoreSopClassUID, kEnhancedMr);
  // The store check goes by StoreSopClassUID, which is no longer the offered CT class, so no
  // context is found.
  EXPECT_EQ(CheckPresContext(kContextKindStore, rq, acceptOf(rq, {0, 0}), scu.contexts, scu.table),
            kResNoStoreContext);
}

TEST(NetUserContexts, EchoNeedsAnOfferedVerificationWithAPlainSyntax) {
  Scu scu;
  scu.contexts.AbsSynList[0] = 3;  // CT only
  TAssoPdu rq = scu.request();
  EXPECT_EQ(CheckPresContext(kContextKindEcho, rq, acceptOf(rq, {0}), scu.contexts, scu.table),
            kResNoVerificationContext);

  Scu jpegOnly;
  // Verification is offered in the code-4 syntax alone; the check fails though the accept names
  // the plain syntax.
  jpegOnly.contexts.TranSynList[0] = {4, 0, 0, 0};
  rq = jpegOnly.request();
  EXPECT_EQ(
      CheckPresContext(kContextKindEcho, rq, acceptOf(rq, {0}), jpegOnly.contexts, jpegOnly.table),
      kResFailed);
}

TEST(NetUserContexts, ContextMissingFromTheAcceptCountsAsRefused) {
  const Scu scu;
  const TAssoPdu rq = scu.request();
  TAssoPdu ac;
  ac.pduType = PduType::AssociateAc;
  // An accept with no contexts gives the same code as a provider refusal, result 2 in the echo
  // table.
  EXPECT_EQ(CheckPresContext(kContextKindEcho, rq, ac, scu.contexts, scu.table), 80202);
}

TAssoPdu requestOffering(std::string abstractSyntax, std::vector<std::string> syntaxes,
                         std::string calling = "PEER") {
  TAssoPdu rq;
  // The called title as received, padded with blanks to 16 characters.
  rq.calledAETitle = "VELMORA         ";
  rq.callingAETitle = calling;
  TPresContextItem ctx;
  ctx.contextId = 1;
  ctx.abstractSyntax.uid = std::move(abstractSyntax);
  for (auto& s : syntaxes) ctx.transferSyntaxes.push_back({std::move(s)});
  rq.presContexts.push_back(ctx);
  return rq;
}

TEST(NetProviderContexts, BuildAssoAcTable) {
  struct Case {
    const char* name;
    std::string abstractSyntax;
    std::vector<std::string> offered;
    uint8_t result;
    std::string chosen;
  };
  // The provider takes the first offered syntax the table knows, in the offered order; with none
  // known it refuses with 4 and names the plain syntax, and an unknown class is refused with 3
  // while the syntax is still chosen as usual.
  const std::vector<Case> cases = {
      {"first known syntax wins",
       kCtImage,
       {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.1"},
       0,
       "1.2.840.10008.1.2.4.50"},
      {"unknown syntax skipped",
       kCtImage,
       {"1.2.3.4", "1.2.840.10008.1.2.1"},
       0,
       "1.2.840.10008.1.2.1"},
      {"no known syntax", kCtImage, {"1.2.3.4"}, 4, "1.2.840.10008.1.2"},
      {"padded syntax is not known", kCtImage, {"1.2.840.10008.1.2.1 "}, 4, "1.2.840.10008.1.2"},
      {"unknown class and syntax", kEnhancedMr, {"1.2.3.4"}, 3, "1.2.840.10008.1.2"},
      {"unknown class, known syntax",
       kEnhancedMr,
       {"1.2.840.10008.1.2.1"},
       3,
       "1.2.840.10008.1.2.1"},
  };
  const UidTable table;
  const AssociationSettings settings{"", "1.2.3.4", "SCP", 32768};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAssoPdu ac = BuildAssoAc(requestOffering(c.abstractSyntax, c.offered), table, settings);
    ASSERT_EQ(ac.presContexts.size(), 1u);
    EXPECT_EQ(ac.presContexts[0].contextId, 1);
    EXPECT_EQ(ac.presContexts[0].result, c.result);
    EXPECT_EQ(ac.presContexts[0].transferSyntaxes.at(0).uid, c.chosen);
  }
}

TEST(NetProviderContexts, AcceptOfTheGoldenRequestMatchesLayout) {
  test::Bytes bytes = test::goldenAssoRq();
  TAssoPdu rq;
  // The golden request must decode before the accept built for it can be compared byte for byte.
  ASSERT_EQ(decodeAssoRq(bytes, rq), DecodeStatus::Ok);
  const AcceptAssoResult result =
      AcceptAsso({"VELMORA"}, rq, UidTable{}, {"", "1.2.3.4", "SCP", 32768}).value();
  EXPECT_EQ(result.nextState, kStateAnsweringRequest);
  EXPECT_EQ(result.reply, test::goldenAssoAc());
}

TEST(NetProviderContexts, AcceptAssoTable) {
  struct Case {
    const char* name;
    std::vector<std::string> titles;
    std::string calling;  // as received, 16 bytes
    bool accepted;
  };
  // Titles are trimmed before comparing and " " trims to a blank entry that accepts any caller;
  // letter case counts, and an empty list accepts no one.
  const std::vector<Case> cases = {
      {"blank accepts anyone", {" "}, "ANYONE          ", true},
      {"padded caller matches", {"PEER"}, "PEER            ", true},
      {"entry with NUL and blanks", {std::string(" PEER\0X", 7)}, "PEER            ", true},
      {"second of two titles", {"OTHER", "PEER"}, "PEER            ", true},
      {"letter case differs", {"peer"}, "PEER            ", false},
      {"no titles", {}, "PEER            ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AcceptAssoResult result =
        AcceptAsso(c.titles, requestOffering(kCtImage, {"1.2.840.10008.1.2"}, c.calling),
                   UidTable{}, {})
            .value();
    if (c.accepted) {
      EXPECT_EQ(result.nextState, kStateAnsweringRequest);
      TAssoPdu ac;
      ASSERT_EQ(decodeAssoAc(result.reply, ac), DecodeStatus::Ok);
      // The accept echoes the caller's title exactly as received, padding included.
      EXPECT_EQ(ac.callingAETitle, c.calling);
    } else {
      EXPECT_EQ(result.nextState, kStateAwaitingClose);
      // A rejected caller gets the golden reject and the association then waits for its close.
      EXPECT_EQ(result.reply, test::goldenAssoRj());
    }
  }
}

// The provider's own texts too long for the accept: no accept to send; a caller it rejects
// still gets the reject.
TEST(NetProviderContexts, OversizeOwnTextGivesNoAccept) {
  AssociationSettings own{"", std::string(70000, '1'), "SCP", 32768};
  const TAssoPdu rq = requestOffering(kCtImage, {"1.2.840.10008.1.2"}, "PEER            ");
  const platform::Result<AcceptAssoResult> accepted = AcceptAsso({"PEER"}, rq, UidTable{}, own);
  EXPECT_FALSE(accepted.succeeded());
  EXPECT_EQ(accepted.reason(), "an item of the accept is too long");
  const platform::Result<AcceptAssoResult> rejected = AcceptAsso({"OTHER"}, rq, UidTable{}, own);
  // Checking the caller's title comes first, so oversize own texts fail only the accept, never the
  // reject.
  ASSERT_TRUE(rejected.succeeded());
  EXPECT_EQ(rejected->reply, test::goldenAssoRj());
}

TEST(NetProviderContexts, ReceivedMessagesUseAcceptedContextsOnly) {
  const UidTable table;
  TAssoPdu ac;
  ac.pduType = PduType::AssociateAc;
  // Id 1 is accepted in big endian, id 3 is refused, id 5 has explicit LE with a NUL, and id 7 has
  // a syntax outside the table.
  ac.presContexts = {{1, 0, {}, {{"1.2.840.10008.1.2.2"}}},
                     {3, 3, {}, {{"1.2.840.10008.1.2"}}},
                     {5, 0, {}, {{"1.2.840.10008.1.2.1\0"}}},
                     {7, 0, {}, {{"1.2.3.4"}}}};
  // A string built from the literal stops at its first NUL, so the NUL is appended here.
  ac.presContexts[2].transferSyntaxes[0].uid.push_back('\0');
  auto found = FindAcceptedContext(ac, 1, table);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->transferSyntaxCode, 3);
  // A refused context (id 3) and an id never offered (9) both give nothing.
  EXPECT_FALSE(FindAcceptedContext(ac, 3, table));
  EXPECT_FALSE(FindAcceptedContext(ac, 9, table));
  found = FindAcceptedContext(ac, 5, table);
  ASSERT_TRUE(found);
  // The appended NUL is trimmed before lookup, giving explicit LE's code 2.
  EXPECT_EQ(found->transferSyntaxCode, 2);
  found = FindAcceptedContext(ac, 7, table);
  ASSERT_TRUE(found);
  // An accepted syntax outside the table still yields the context, with code 1.
  EXPECT_EQ(found->transferSyntaxCode, 1);
}

}  // namespace
}  // namespace velmora::network
