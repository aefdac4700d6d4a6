// The control's associations in one process on 127.0.0.1: result codes of the blocking user
// against storescp's refusals, the non-blocking user and the provider on the event loop (the
// host's by-reference Status), and hostile peers that the provider survives.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "assoc/message_assembler.h"
#include "bytes.h"
#include "com/com_client.h"
#include "com/com_object.h"
#include "control/provider_settings.h"
#include "control/ttessaro.h"
#include "core/registry.h"
#include "dimse/command_set.h"
#include "dimse/dimse_message.h"
#include "peer_process.h"
#include "qt_test_app.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "ul/pdu_codec.h"
#include "ul/pdu_reader.h"

// fontconfig keeps its caches to the end of the process; LeakSanitizer would call them leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace velmora::network {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kCt = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";

class RecordingEvents final : public platform::ComObject<ITessaroEvents> {
 public:
  std::vector<std::string> log;
  std::optional<int32_t> setStatus;  // what the host answers in OnSCPReceiveMessage
  int accepted = 0;
  std::vector<std::pair<int32_t, int32_t>> responses;

  HRESULT OnActivate() override { return 0; }
  HRESULT OnClick() override { return 0; }
  HRESULT OnCreate() override { return 0; }
  HRESULT OnDblClick() override { return 0; }
  HRESULT OnDestroy() override { return 0; }
  HRESULT OnDeactivate() override { return 0; }
  HRESULT OnKeyPress(int16_t*) override { return 0; }
  HRESULT OnPaint() override { return 0; }
  std::function<void()> onStore;    // runs for each received C-STORE
  std::function<void()> onMessage;  // runs for each received message
  HRESULT OnSCPReceiveMessage(int32_t type, int32_t* status) override {
    log.push_back("receive " + std::to_string(type) + " " + std::to_string(*status));
    if (setStatus) *status = *setStatus;
    if (type == 1 && onStore) onStore();
    if (onMessage) onMessage();
    return 0;
  }
  HRESULT OnSCUSendMessage() override {
    ++accepted;
    return 0;
  }
  HRESULT OnSCUReceiveMessage(int32_t type, int32_t status) override {
    responses.emplace_back(type, status);
    return 0;
  }
  HRESULT OnError(int32_t code) override {
    log.push_back("error " + std::to_string(code));
    return 0;
  }
  HRESULT OnSCPBeginAsso() override {
    log.push_back("begin");
    return 0;
  }
  HRESULT OnSCPEndAsso() override {
    log.push_back("end");
    return 0;
  }
};

class TessaroAssociation : public testing::Test {
 protected:
  static void SetUpTestSuite() { velmora::test::qtApp(); }

  struct Control {
    Control() : tessaro(new TTessaro), events(new RecordingEvents) {
      *itf.put() = static_cast<ITessaro*>(tessaro);
      tessaro->SetEventSink(events);
    }
    ~Control() { events->Release(); }
    TTessaro* tessaro;
    RecordingEvents* events;
    platform::ComPtr<ITessaro> itf;
  };

  // Runs the event loop until `done` or about ten seconds.
  static bool spin(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  static int32_t beginScu(Control& c, uint16_t port, int32_t type, int32_t readTimeout = 10,
                          const std::u16string& impl = u"2.25.1") {
    int32_t res = -2;
    c.itf->BeginAssoSCU(u"TESSARO", port, type, u"127.0.0.1", u"ANY", impl, u"TESSARO", 16384, 1,
                        readTimeout, 10, &res);
    return res;
  }

  static int32_t listen(Control& c, uint16_t port, int32_t artim = 30,
                        std::vector<std::u16string> titles = {u" "}, int32_t readTimeout = 10,
                        int32_t writeTimeout = 10, int32_t maxPdu = 16384) {
    int32_t res = -2;
    c.itf->BeginAssoSCP(u"TESSARO", port, 1, Variant(std::move(titles)), u"2.25.2", u"TESSARO",
                        maxPdu, artim, readTimeout, writeTimeout, &res);
    return res;
  }

  static int32_t load(Control& c, const fs::path& file) {
    int32_t res = -2;
    c.itf->LoadDicomFile(file.u16string(), &res);
    return res;
  }
};

TEST_F(TessaroAssociation, AboutBoxReturnsWhenItsWindowCloses) {
  Control control;
  QString title;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_TRUE(box);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("TitleLabel"))) title = label->text();
    box->close();
  });
  EXPECT_EQ(control.itf->AboutBox(), platform::S_OK);
  EXPECT_EQ(title, QStringLiteral("Tessaro"));
}

// ---- the blocking user against storescp's refusals ---------------------------------------------

struct RefusalCase {
  const char* name;
  std::vector<std::string> options;
  int32_t begin;  // BeginAssoSCU result
  int32_t store;  // SendDicomMessage(1) result when the association stands
  int32_t readTimeout;
  std::u16string impl;
};

class StorescpRefusals : public TessaroAssociation,
                         public testing::WithParamInterface<RefusalCase> {};

TEST_P(StorescpRefusals, GiveTheirResultCodes) {
  VELMORA_REQUIRE_TOOLS("storescp");
  const RefusalCase& c = GetParam();
  const uint16_t port = test::freePort();
  const platform::test::TempDir scratch;
  const fs::path& out = scratch.path();
  std::vector<std::string> args{"storescp", "-od", out.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(std::to_string(port));
  test::PeerProcess scp(args, (out / "log").string());
  ASSERT_TRUE(test::waitListening(port));

  Control control;
  ASSERT_EQ(load(control, kCt), 0);
  EXPECT_EQ(beginScu(control, port, 0, c.readTimeout, c.impl), c.begin);
  if (c.begin == 0) {
    int32_t res = -2;
    control.itf->SendDicomMessage(1, &res);
    EXPECT_EQ(res, c.store);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, StorescpRefusals,
    testing::Values(RefusalCase{"Stored", {}, 0, 0, 10, u"2.25.1"},
                    RefusalCase{"Refuse", {"--refuse"}, 80003, 0, 10, u"2.25.1"},
                    RefusalCase{"RejectWithoutImplementationUid", {"--reject"}, 80003, 0, 10, u""},
                    RefusalCase{"AbortAfter", {"--abort-after"}, 0, 0x80016, 10, u"2.25.1"},
                    RefusalCase{"SleepDuring", {"--sleep-during", "3"}, 0, 0x80015, 1, u"2.25.1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TessaroAssociation, UserMembersInTheWrongStateOrWithoutAFile) {
  VELMORA_REQUIRE_TOOLS("storescp");
  const uint16_t port = test::freePort();
  const platform::test::TempDir scratch;
  const fs::path& out = scratch.path();
  test::PeerProcess scp({"storescp", "-od", out.string(), std::to_string(port)},
                        (out / "log").string());
  ASSERT_TRUE(test::waitListening(port));
  Control control;
  int32_t res = -2;
  control.itf->SendDicomMessage(48, &res);
  EXPECT_EQ(res, -1);  // no association
  ASSERT_EQ(beginScu(control, port, 0), 0);
  EXPECT_EQ(beginScu(control, port, 0), -1);  // already established
  control.itf->SendDicomMessage(1, &res);
  EXPECT_EQ(res, 0x80014);  // nothing loaded
  control.itf->SendDicomMessage(7, &res);
  EXPECT_EQ(res, -1);
  control.itf->DicomRelease(&res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(control.tessaro->controller().scu().ScuState(), 1);
  EXPECT_EQ(beginScu(control, port, 5), -1);  // unknown mode
}

// ---- the non-blocking user and the provider on one event loop ----------------------------------

TEST_F(TessaroAssociation, NonBlockingUserAndProviderWithTheHostsStatus) {
  const uint16_t port = test::freePort();
  Control provider, user;
  ASSERT_EQ(listen(provider, port), 0);
  ASSERT_EQ(load(user, kCt), 0);
  ASSERT_EQ(beginScu(user, port, 1), 0);
  ASSERT_TRUE(spin([&] { return user.events->accepted == 1; }));

  int32_t res = -2;
  provider.events->setStatus = 0xC000;  // ignored for C-ECHO
  user.itf->SendDicomMessage(48, &res);
  EXPECT_EQ(res, 0);
  ASSERT_TRUE(spin([&] { return user.events->responses.size() == 1; }));
  EXPECT_EQ(user.events->responses[0], std::make_pair(0x8030, 0));

  provider.events->setStatus.reset();  // left alone: 0xFE00 goes back
  user.itf->SendDicomMessage(1, &res);
  EXPECT_EQ(res, 0);
  ASSERT_TRUE(spin([&] { return user.events->responses.size() == 2; }));
  EXPECT_EQ(user.events->responses[1], std::make_pair(0x8001, 0xFE00));

  provider.events->setStatus = 0;
  user.itf->SendDicomMessage(1, &res);
  ASSERT_TRUE(spin([&] { return user.events->responses.size() == 3; }));
  EXPECT_EQ(user.events->responses[2], std::make_pair(0x8001, 0));
  // The received data set became the provider's, pixel bytes and all.
  Variant exists;
  provider.itf->DataSetExist(&exists);
  EXPECT_EQ(exists, Variant(true));
  EXPECT_EQ(provider.tessaro->controller().data().SopInstanceUid(),
            user.tessaro->controller().data().SopInstanceUid());
  EXPECT_EQ(provider.tessaro->controller().data().Encode(false)->size(),
            user.tessaro->controller().data().Encode(false)->size());

  user.itf->DicomRelease(&res);
  EXPECT_EQ(res, 0);
  ASSERT_TRUE(spin([&] { return user.tessaro->controller().scu().ScuState() == 1; }));
  ASSERT_TRUE(spin([&] { return provider.tessaro->controller().scp().ScpState() == 1; }));
  EXPECT_EQ(provider.events->log,
            (std::vector<std::string>{"begin", "receive 48 0", "receive 1 65024", "receive 1 65024",
                                      "end"}));
}

// A refused connection reaches the host as the system's error number.
TEST_F(TessaroAssociation, SocketErrorsGiveTheSystemsErrorNumber) {
  Control user;
  ASSERT_EQ(beginScu(user, test::freePort(), 1), 0);  // nobody listens there
  ASSERT_TRUE(spin([&] { return !user.events->log.empty(); }));
  EXPECT_EQ(user.events->log.front(), "error " + std::to_string(ECONNREFUSED));
}

// A data set without a SOP Instance UID, or with one of blanks only, is refused before anything
// goes out.
TEST_F(TessaroAssociation, DataSetWithoutInstanceUidIsNotSent) {
  const struct {
    const char* name;
    std::optional<std::vector<uint8_t>> value;  // none: the element is removed
  } cases[] = {{"removed", std::nullopt},
               {"empty", std::vector<uint8_t>{}},
               {"one blank pair", std::vector<uint8_t>{' ', ' '}},
               {"blanks and a NUL", std::vector<uint8_t>{' ', ' ', ' ', 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t port = test::freePort();
    Control provider, user;
    ASSERT_EQ(listen(provider, port), 0);
    ASSERT_EQ(load(user, kCt), 0);
    std::vector<std::string> messages;
    user.tessaro->controller().data().setMessageHandler(
        [&](const std::string& m) { messages.push_back(m); });
    auto& list = user.tessaro->controller().data().core().DataSet->ElemList;
    const auto isInstanceUid = [](const dicom::TDcmElem& e) {
      return e.Tag == 0x00080018u && e.ElemLevel == 0;
    };
    if (c.value) {
      const auto it = std::find_if(list.begin(), list.end(), isInstanceUid);
      ASSERT_NE(it, list.end());
      it->VF = *c.value;
      it->VL = int32_t(c.value->size());
    } else {
      std::erase_if(list, isInstanceUid);
    }
    ASSERT_EQ(beginScu(user, port, 1), 0);
    ASSERT_TRUE(spin([&] { return user.events->accepted == 1; }));
    int32_t res = -2;
    user.itf->SendDicomMessage(1, &res);
    EXPECT_EQ(res, -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("(0008,0018)"), std::string::npos) << messages[0];
    user.itf->DicomRelease(&res);
    ASSERT_TRUE(spin([&] { return provider.tessaro->controller().scp().ScpState() == 1; }));
    EXPECT_EQ(provider.events->log,
              (std::vector<std::string>{"begin", "end"}));  // no message reached it
  }
}

TEST_F(TessaroAssociation, ProviderRejectsAnUnlistedCallingTitle) {
  const uint16_t port = test::freePort();
  Control provider, user;
  ASSERT_EQ(listen(provider, port, 30, {u"ONLY", u"OTHER"}), 0);
  ASSERT_EQ(beginScu(user, port, 1), 0);
  ASSERT_TRUE(spin([&] { return user.tessaro->controller().scu().ScuState() == 1; }));
  EXPECT_EQ(user.events->accepted, 0);
  EXPECT_EQ(user.tessaro->controller().scu().reject().reason, 3);
}

// ---- hostile peers -----------------------------------------------------------------------------

// A scripted peer on its own thread: writes what it is given, reads whole PDUs.
class RawPeer {
 public:
  explicit RawPeer(uint16_t port) : fd_(test::connectLoopback(port)) {}
  ~RawPeer() { closeNow(); }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void closeNow() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(const Bytes& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // The next PDU's type, 0 when the connection closed, -1 on a time-out.
  int nextType(int ms = 5000) {
    Bytes pdu;
    for (;;) {
      if (reader_.next(pdu) == PduReader::Status::Pdu) {
        last_ = pdu;
        return pdu[0];
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) return -1;
      uint8_t buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return 0;
      reader_.feed(std::span<const uint8_t>(buffer, size_t(n)));
    }
  }
  // The PDU nextType() last returned.
  const Bytes& lastPdu() const { return last_; }

 private:
  int fd_;
  PduReader reader_;
  Bytes last_;
};

Bytes echoRequest(uint32_t maxLength = 16384) {
  TAssoPdu rq;
  rq.calledAETitle = "TESSARO";
  rq.callingAETitle = "HOSTILE";
  TPresContextItem ctx;
  ctx.contextId = 1;
  ctx.abstractSyntax.uid = std::string(kVerificationUid);
  ctx.transferSyntaxes.push_back({"1.2.840.10008.1.2"});
  rq.presContexts.push_back(ctx);
  rq.userInfo.maxLength = maxLength;
  rq.userInfo.impleClassUid.value = "2.25.3";
  return encodeAssoPdu(rq);
}

Bytes echoCommand() {
  TCEchoRqMess rq;
  completeCEchoRq(rq, 1);
  return buildCommandPdu(rq.encode(), 1);
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class HostilePeers : public TessaroAssociation {
 protected:
  void SetUp() override {
    port = test::freePort();
    ASSERT_EQ(listen(provider, port, 1), 0);
  }
  // Runs `script` on a thread while the event loop serves it.
  void run(const std::function<void()>& script) {
    std::atomic<bool> done{false};
    std::thread peer([&] {
      script();
      done = true;
    });
    spin([&] { return done.load(); }, 20000);
    peer.join();
  }
  // A well-behaved echo afterwards: the provider still serves.
  void expectServesNext() {
    int echoType = -1, releaseType = -1;
    run([&] {
      RawPeer p(port);
      p.send(echoRequest());
      if (p.nextType() != 0x02) return;
      p.send(echoCommand());
      echoType = p.nextType();
      p.send(encodeRelease({PduType::ReleaseRq}));
      releaseType = p.nextType();
    });
    EXPECT_EQ(echoType, 0x04);
    EXPECT_EQ(releaseType, 0x06);
  }

  uint16_t port = 0;
  Control provider;
};

// An A-ASSOCIATE-RQ for Verification with `extraItems` before the user information item, whose
// sub-items are `userSubItems`.
Bytes legalRequest(const Bytes& extraItems, const Bytes& userSubItems) {
  using test::be16, test::be32, test::text;
  const Bytes items =
      Bytes{0x10, 0x00} + be16(21) + text("1.2.840.10008.3.1.1.1") + Bytes{0x20, 0x00} +
      be16(4 + 4 + 17 + 4 + 17) + Bytes{0x01, 0x00, 0x00, 0x00} + Bytes{0x30, 0x00} + be16(17) +
      text("1.2.840.10008.1.1") + Bytes{0x40, 0x00} + be16(17) + text("1.2.840.10008.1.2") +
      extraItems + Bytes{0x50, 0x00} + be16(uint16_t(userSubItems.size())) + userSubItems;
  return Bytes{0x01, 0x00} + be32(uint32_t(68 + items.size())) + Bytes{0x00, 0x01, 0x00, 0x00} +
         text("ANY-SCP         ") + text("HOSTILE         ") + test::zeros(32) + items;
}

// Requests PS3.8 allows a receiver to take by skipping what it does not know: an unknown user
// information sub-item, an unknown item before the user information, no maximum length (no
// limit). Each is accepted and its C-ECHO answered, by the provider as by storescp.
TEST_F(HostilePeers, LegalRequestShapesAreAccepted) {
  VELMORA_REQUIRE_TOOLS("storescp");
  using test::be16, test::be32, test::text;
  const Bytes maxLength = Bytes{0x51, 0x00} + be16(4) + be32(16384);
  const Bytes classUid = Bytes{0x52, 0x00} + be16(6) + text("2.25.3");
  const struct {
    const char* name;
    Bytes request;
  } shapes[] = {
      {"unknown user information sub-item",
       legalRequest({}, maxLength + Bytes{0x5E, 0x00} + be16(3) + Bytes{1, 2, 3} + classUid)},
      {"unknown item before the user information",
       legalRequest(Bytes{0x60, 0x00} + be16(4) + Bytes{1, 2, 3, 4}, maxLength + classUid)},
      {"no maximum length sub-item", legalRequest({}, classUid)},
  };
  const auto echoOver = [&](uint16_t at, const Bytes& request) {
    std::vector<int> types;
    run([&] {
      RawPeer p(at);
      p.send(request);
      types.push_back(p.nextType());
      if (types.back() != 0x02) return;
      p.send(echoCommand());
      types.push_back(p.nextType());
      p.send(encodeRelease({PduType::ReleaseRq}));
      types.push_back(p.nextType());
    });
    return types;
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    EXPECT_EQ(echoOver(port, shape.request), (std::vector<int>{0x02, 0x04, 0x06}));
    const platform::test::TempDir scratch;
    const uint16_t scpPort = test::freePort();
    test::PeerProcess scp({"storescp", "-od", scratch.path().string(), std::to_string(scpPort)},
                          (scratch.path() / "log").string());
    ASSERT_TRUE(test::waitListening(scpPort));
    EXPECT_EQ(echoOver(scpPort, shape.request), (std::vector<int>{0x02, 0x04, 0x06})) << "storescp";
  }
}

// A provider of one association on its own thread that answers every C-STORE with a response
// whose command set is cut into two P-DATA-TF PDUs (PS3.8 allows it).
class SplitResponder {
 public:
  SplitResponder() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(listen_, 1);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SplitResponder() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  uint16_t port = 0;
  std::atomic<int> stored{0};

 private:
  void serve() {
    const int fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    PduReader reader;
    MessageAssembler message;
    Bytes pdu;
    TAssoPdu request;
    for (;;) {
      while (reader.next(pdu) == PduReader::Status::Pdu) {
        if (pdu[0] == 0x01 && decodeAssoRq(pdu, request) == DecodeStatus::Ok) {
          TAssoPdu accept = request;
          accept.pduType = PduType::AssociateAc;
          for (TPresContextItem& ctx : accept.presContexts) ctx.transferSyntaxes.resize(1);
          write(fd, encodeAssoPdu(accept));
        } else if (pdu[0] == 0x04 && message.feed(pdu) == MessageAssembler::Status::Complete) {
          TReceivedMess command;
          ParseCommand(message.command(), command);
          const uint8_t context = message.contextId();
          message.reset();
          TCStoreRspMess rsp;
          if (!completeCStoreRsp(rsp, command, 0).succeeded()) break;
          const Bytes encoded = rsp.encode();
          const Bytes first(encoded.begin(), encoded.begin() + 30),
              second(encoded.begin() + 30, encoded.end());
          TDataTfPdu a, b;
          a.items.push_back({context, kMchCommandBit, first});
          b.items.push_back({context, kMchCommandLast, second});
          ++stored;
          write(fd, encodeDataTf(a));
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          write(fd, encodeDataTf(b));
        } else if (pdu[0] == 0x05) {
          write(fd, encodeRelease({PduType::ReleaseRp}));
        }
      }
      uint8_t buffer[65536];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reader.feed(std::span<const uint8_t>(buffer, size_t(n)));
    }
    ::close(fd);
  }
  static void write(int fd, const Bytes& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  int listen_ = -1;
  std::thread thread_;
};

// A C-STORE response that arrives in two PDUs is joined and its status returned, in both modes;
// the association stays usable.
TEST_F(TessaroAssociation, StoreResponseInTwoPdusIsJoined) {
  for (const int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "blocking" : "non-blocking");
    SplitResponder responder;
    Control user;
    ASSERT_EQ(load(user, kCt), 0);
    ASSERT_EQ(beginScu(user, responder.port, mode), 0);
    if (mode == 1) {
      ASSERT_TRUE(spin([&] { return user.events->accepted == 1; }));
    }
    for (int i = 0; i < 2; ++i) {
      int32_t res = -2;
      user.itf->SendDicomMessage(1, &res);
      if (mode == 0) {
        EXPECT_EQ(res, 0);
      } else {
        ASSERT_EQ(res, 0);
        ASSERT_TRUE(spin([&] { return user.events->responses.size() == size_t(i + 1); }));
        EXPECT_EQ(user.events->responses[i], std::make_pair(0x8001, 0));
      }
      EXPECT_EQ(user.tessaro->controller().scu().ScuState(), 6);
    }
    EXPECT_EQ(responder.stored.load(), 2);
    int32_t res = -2;
    user.itf->DicomRelease(&res);
    EXPECT_EQ(res, 0);
    ASSERT_TRUE(spin([&] { return user.tessaro->controller().scu().ScuState() == 1; }));
  }
}

// Own texts too long for the PDU's length fields: the user's request is not built (80001) and
// the provider aborts the association instead of sending an accept it cannot encode.
TEST_F(TessaroAssociation, OversizeOwnTextsAreRefusedNotThrown) {
  const uint16_t port = test::freePort();
  Control user, provider;
  const std::u16string tooLong(70000, u'1');
  EXPECT_EQ(beginScu(user, port, 0, 10, tooLong), 80001);
  EXPECT_EQ(user.tessaro->controller().scu().ScuState(), 1);

  int32_t res = -2;
  provider.itf->BeginAssoSCP(u"TESSARO", port, 1, Variant(std::vector<std::u16string>{u" "}),
                             tooLong, u"TESSARO", 16384, 30, 10, 10, &res);
  ASSERT_EQ(res, 0);
  std::atomic<int> type{-1};
  std::thread peer([&] {
    RawPeer p(port);
    p.send(echoRequest());
    type = p.nextType();
  });
  spin([&] { return type.load() != -1; });
  peer.join();
  EXPECT_EQ(type.load(), 0x07);
}

// A requestor accepting only 64-byte PDUs gets the 78-byte C-ECHO response command set in
// command fragments within the limit, the last one flagged last, joined to the response.
TEST_F(HostilePeers, ResponseCommandSetIsFragmentedToThePeersMaximumLength) {
  std::vector<Bytes> pdus;
  int releaseType = -1;
  run([&] {
    RawPeer p(port);
    p.send(echoRequest(64));
    if (p.nextType() != 0x02) return;
    p.send(echoCommand());
    while (pdus.size() < 8 && p.nextType() == 0x04) {
      pdus.push_back(p.lastPdu());
      if (pdus.back().size() > 11 && (pdus.back()[11] & kMchDataLast)) break;
    }
    p.send(encodeRelease({PduType::ReleaseRq}));
    releaseType = p.nextType();
  });
  ASSERT_GE(pdus.size(), 2u);
  Bytes command;
  for (size_t i = 0; i < pdus.size(); ++i) {
    EXPECT_LE(pdus[i].size(), 64u + 6u);
    TDataTfPdu data;
    ASSERT_EQ(decodeDataTf(pdus[i], data), DecodeStatus::Ok);
    ASSERT_EQ(data.items.size(), 1u);
    EXPECT_EQ(data.items[0].controlHeader, i + 1 == pdus.size() ? kMchCommandLast : kMchCommandBit);
    command.insert(command.end(), data.items[0].fragment.begin(), data.items[0].fragment.end());
  }
  TReceivedMess response;
  EXPECT_EQ(ParseCommand(command, response).commandField, 0x8030);
  EXPECT_EQ(releaseType, 0x06);
}

TEST_F(HostilePeers, SplitAndMergedPdusAreServed) {
  std::vector<int> types;
  run([&] {
    RawPeer p(port);
    const Bytes rq = echoRequest();
    for (uint8_t b : rq) p.send({b});  // one byte at a time
    types.push_back(p.nextType());
    p.send(cat({echoCommand(), echoCommand(), encodeRelease({PduType::ReleaseRq})}));  // merged
    for (int i = 0; i < 3; ++i) types.push_back(p.nextType());
  });
  EXPECT_EQ(types, (std::vector<int>{0x02, 0x04, 0x04, 0x06}));
}

TEST_F(HostilePeers, OversizePduIsAborted) {
  int type = -1;
  run([&] {
    RawPeer p(port);
    p.send(echoRequest());
    if (p.nextType() != 0x02) return;
    p.send(Bytes{0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0});
    type = p.nextType();
  });
  EXPECT_EQ(type, 0x07);
  expectServesNext();
}

TEST_F(HostilePeers, GarbageAfterTheRequestIsAborted) {
  std::vector<int> types;
  run([&] {
    RawPeer p(port);
    p.send(cat({echoRequest(), Bytes{0xEE, 0x00, 0x00, 0x00, 0x00, 0x02, 0x41, 0x42}}));
    types.push_back(p.nextType());
    types.push_back(p.nextType());
  });
  EXPECT_EQ(types, (std::vector<int>{0x02, 0x07}));
  expectServesNext();
}

TEST_F(HostilePeers, PeerGoneMidMessage) {
  int accepted = -1;
  run([&] {
    RawPeer p(port);
    p.send(echoRequest());
    accepted = p.nextType();
    if (accepted != 0x02) return;
    const Bytes command = echoCommand();
    p.send(Bytes(command.begin(), command.begin() + 20));
    p.closeNow();
  });
  ASSERT_EQ(accepted, 0x02);
  ASSERT_TRUE(spin([&] { return provider.tessaro->controller().scp().ScpState() == 1; }));
  expectServesNext();
}

// A P-DATA-TF PDU with one data set fragment on context 1.
Bytes dataPdu(const Bytes& fragment, bool last) {
  Bytes pdu{0x04, 0};
  const auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) pdu.push_back(uint8_t(v >> shift));
  };
  be32(uint32_t(fragment.size() + 6));
  be32(uint32_t(fragment.size() + 2));
  pdu.push_back(1);
  pdu.push_back(last ? kMchDataLast : kMchDataMore);
  pdu.insert(pdu.end(), fragment.begin(), fragment.end());
  return pdu;
}

// A C-STORE-RQ command: a data set follows.
Bytes storeCommand() {
  TCStoreRqMess rq;
  completeCStoreRq(rq, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", 1);
  return buildCommandPdu(rq.encode(), 1);
}

// A peer that goes silent after association, or inside a data set, is aborted after the read
// time-out, and a storescu queued behind it is served.
TEST_F(HostilePeers, StalledPeerIsAbortedAfterTheReadTimeout) {
  VELMORA_REQUIRE_TOOLS("storescu");
  for (const bool midDataSet : {false, true}) {
    SCOPED_TRACE(midDataSet ? "inside a data set" : "after association");
    Control stalled;
    stalled.events->setStatus = 0;
    const uint16_t stalledPort = test::freePort();
    ASSERT_EQ(listen(stalled, stalledPort, 30, {u" "}, 1), 0);
    int firstType = -1;
    velmora::test::ToolRun store;
    run([&] {
      RawPeer first(stalledPort);
      first.send(echoRequest());
      if (first.nextType() != 0x02) return;
      if (midDataSet) first.send(cat({storeCommand(), dataPdu(Bytes(1000, 0), false)}));
      std::thread queued([&] {
        store = velmora::test::runTool("storescu -aec TESSARO 127.0.0.1 " +
                                       std::to_string(stalledPort) + " " +
                                       velmora::test::quoted(kCt.string()));
      });
      firstType = first.nextType(8000);  // the A-ABORT after about a second
      queued.join();
    });
    EXPECT_EQ(firstType, 0x07);
    EXPECT_EQ(store.exitCode, 0) << store.out;
  }
}

// Associates `p` and sends a C-STORE-RQ command whose data set is to follow; false when the
// association was not accepted.
bool beginStore(RawPeer& p) {
  p.send(echoRequest());
  if (p.nextType() != 0x02) return false;
  return p.send(storeCommand());
}

TEST_F(HostilePeers, MessageOverTheSizeCapIsAborted) {
  provider.tessaro->controller().scp().setMaxMessageBytes(100000);
  int type = -1;
  run([&] {
    RawPeer p(port);
    if (!beginStore(p)) return;
    for (int i = 0; i < 10; ++i) p.send(dataPdu(Bytes(16000, 0), false));
    type = p.nextType();
  });
  EXPECT_EQ(type, 0x07);
  EXPECT_NE(std::find(provider.events->log.begin(), provider.events->log.end(),
                      "error " + std::to_string(EMSGSIZE)),
            provider.events->log.end());
  expectServesNext();
}

// A line of /proc/self/status in kB: VmRSS (resident now) or VmHWM (its peak).
long statusKb(const std::string& name = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  }
  return -1;
}
long residentKb() { return statusKb(); }

// AddressSanitizer keeps freed memory in its quarantine: the resident size does not fall.
// ThreadSanitizer's shadow memory grows with every page the test touches.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeShowsFrees = false;
#else
constexpr bool kResidentSizeShowsFrees = true;
#endif

// Implicit VR little endian: tag, 32-bit length, value.
Bytes implicitElem(uint32_t tag, uint32_t length, const Bytes& value = {}) {
  Bytes out;
  for (uint32_t v : {(tag >> 16) | (tag & 0xFFFF) << 16, length})
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// A received data set whose delimiters carry huge length fields is saved in a few kilobytes:
// the lengths are not value lengths.
TEST_F(HostilePeers, HugeDelimiterLengthsDoNotSizeTheSave) {
  const platform::test::TempDir scratch;
  const fs::path saved = scratch / "delimiters.dcm";
  int32_t res = -2;
  provider.events->onStore = [&] { provider.itf->SaveDicomFile(saved.u16string(), &res); };
  const Bytes uid{'1', '.', '2', '.', '3', '.', '4'};
  Bytes dataSet =
      cat({implicitElem(0x00080016, 26,
                        Bytes{'1', '.', '2', '.', '8', '4', '0', '.', '1', '0', '0', '0', '8',
                              '.', '5', '.', '1', '.', '4', '.', '1', '.', '1', '.', '7', 0}),
           implicitElem(0x00080018, 8, cat({uid, Bytes{0}}))});
  for (uint32_t sequence : {0x00081115u, 0x00081120u, 0x00081140u}) {
    dataSet =
        cat({dataSet, implicitElem(sequence, 0xFFFFFFFFu), implicitElem(0xFFFEE000, 0xFFFFFFFFu),
             implicitElem(0x00081150, 4, Bytes{'1', '.', '2', 0}),
             implicitElem(0xFFFEE00D, 0x7FFFFFF0u), implicitElem(0xFFFEE0DD, 0x7FFFFFF0u)});
  }
  TCStoreRqMess rq;
  completeCStoreRq(rq, "1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", 1);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = statusKb("VmHWM:");
  int type = -1;
  run([&] {
    RawPeer p(port);
    p.send(echoRequest());
    if (p.nextType() != 0x02) return;
    p.send(cat({buildCommandPdu(rq.encode(), 1), dataPdu(dataSet, true)}));
    type = p.nextType();
  });
  const long peak = statusKb("VmHWM:");
  EXPECT_EQ(type, 0x04);
  EXPECT_EQ(res, 0);
  EXPECT_LT(fs::file_size(saved), 4096u);
  EXPECT_LT(peak - before, 64 * 1024) << "peak resident kB before " << before << ", after " << peak;
}

// A queued peer that sends 200 MB is held back by TCP: the provider's memory stays put.
TEST_F(HostilePeers, QueuedPeerFloodingIsHeldBack) {
  const long before = residentKb();
  size_t sent = 0;
  run([&] {
    RawPeer first(port);
    first.send(echoRequest());
    if (first.nextType() != 0x02) return;
    RawPeer second(port);
    const Bytes chunk(1 << 20, 0x04);
    const int fd = second.fd();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (sent < (size_t{200} << 20)) {
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
        continue;
      }
      if (errno != EAGAIN) break;  // cut off
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 2000) <= 0) break;  // held back
    }
  });
  const long after = residentKb();
  EXPECT_LT(sent, size_t{100} << 20);
  EXPECT_LT(after - before, 64 * 1024) << "resident kB before " << before << ", after " << after;
}

TEST_F(HostilePeers, SecondPeerWaitsForTheFirst) {
  std::vector<std::string> order;
  std::mutex m;
  auto note = [&](const std::string& s) {
    std::lock_guard lock(m);
    order.push_back(s);
  };
  run([&] {
    RawPeer first(port);
    first.send(echoRequest());
    if (first.nextType() != 0x02) return;
    RawPeer second(port);
    second.send(echoRequest());
    if (second.nextType(500) == -1) note("second waits");
    first.send(encodeRelease({PduType::ReleaseRq}));
    if (first.nextType() == 0x06) note("first released");
    first.closeNow();
    if (second.nextType() == 0x02) note("second accepted");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"second waits", "first released", "second accepted"}));
  // The second peer's own end may follow, once its socket closes.
  ASSERT_GE(provider.events->log.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(provider.events->log.begin(), provider.events->log.begin() + 3),
      (std::vector<std::string>{"begin", "end", "begin"}));
}

// A host that runs its own event loop while it handles a message (a message box): what the peer
// sends meanwhile is neither lost nor handled twice nor ahead of the message being handled, and a
// peer that becomes the served one meanwhile is still read.
class NestedHostLoop : public HostilePeers {
 protected:
  void SetUp() override {
    HostilePeers::SetUp();
    provider.events->onMessage = hostLoop(300);
  }
  // A host handler that runs its own event loop for `ms`.
  std::function<void()> hostLoop(int ms) {
    return [this, ms] {
      ++inside;
      QEventLoop loop;
      QTimer::singleShot(ms, &loop, &QEventLoop::quit);
      loop.exec();
    };
  }
  // Waits until the host is inside its handling of message `n` (counted from 1).
  bool waitInside(int n) {
    for (int i = 0; i < 500 && inside.load() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return inside.load() >= n;
  }
  std::atomic<int> inside{0};
};

TEST_F(NestedHostLoop, BytesSentMeanwhileAreHandledOnceInOrder) {
  const Bytes command = echoCommand();
  for (const size_t cut : {size_t{0}, size_t{20}}) {
    SCOPED_TRACE("bytes of the next message in the first read: " + std::to_string(cut));
    inside = 0;
    provider.events->log.clear();
    std::vector<int> types;
    run([&] {
      RawPeer p(port);
      p.send(echoRequest());
      types.push_back(p.nextType());
      p.send(cat({command, Bytes(command.begin(), command.begin() + std::ptrdiff_t(cut))}));
      if (!waitInside(1)) return;
      p.send(cat({Bytes(command.begin() + std::ptrdiff_t(cut), command.end()), echoCommand(),
                  encodeRelease({PduType::ReleaseRq})}));
      for (int i = 0; i < 4; ++i) types.push_back(p.nextType());
    });
    EXPECT_EQ(types, (std::vector<int>{0x02, 0x04, 0x04, 0x04, 0x06}));
    EXPECT_EQ(std::count(provider.events->log.begin(), provider.events->log.end(), "receive 48 0"),
              3);
  }
}

TEST_F(NestedHostLoop, PeerServedMeanwhileIsRead) {
  int second = -1, echo = -1;
  run([&] {
    RawPeer first(port);
    first.send(echoRequest());
    if (first.nextType() != 0x02) return;
    RawPeer queued(port);
    queued.send(echoRequest());
    first.send(echoCommand());
    if (!waitInside(1)) return;
    first.closeNow();  // gone while the host handles its message
    second = queued.nextType();
    queued.send(echoCommand());
    echo = queued.nextType();
  });
  EXPECT_EQ(second, 0x02);
  EXPECT_EQ(echo, 0x04);
}

// The host's time is not the peer's: a handler longer than the read time-out does not cut the
// peer that waits for its answer.
TEST_F(NestedHostLoop, HandlerLongerThanTheReadTimeoutIsWaitedFor) {
  Control slow;
  const uint16_t slowPort = test::freePort();
  ASSERT_EQ(listen(slow, slowPort, 30, {u" "}, 1), 0);
  slow.events->onMessage = hostLoop(1500);
  std::vector<int> types;
  run([&] {
    RawPeer p(slowPort);
    p.send(echoRequest());
    types.push_back(p.nextType());
    p.send(echoCommand());
    types.push_back(p.nextType());
    p.send(encodeRelease({PduType::ReleaseRq}));
    types.push_back(p.nextType());
  });
  EXPECT_EQ(types, (std::vector<int>{0x02, 0x04, 0x06}));
}

TEST_F(HostilePeers, SilentPeerIsClosedWhenArtimRunsOut) {
  int type = -1;
  run([&] {
    RawPeer p(port);
    type = p.nextType(5000);  // nothing sent: the provider closes after its one-second ARTIM
  });
  EXPECT_EQ(type, 0);
  expectServesNext();
}

TEST_F(HostilePeers, StoppingTheProviderClosesEveryConnection) {
  int type = -1;
  std::atomic<bool> connected{false};
  std::thread peer([&] {
    RawPeer p(port);
    p.send(echoRequest());
    if (p.nextType() == 0x02) connected = true;
    type = p.nextType(5000);
  });
  spin([&] { return connected.load(); });
  provider.itf->SCPAbort();
  spin([] { return false; }, 300);
  peer.join();
  EXPECT_EQ(type, 0);
  EXPECT_EQ(provider.tessaro->controller().scp().ScpState(), 0);
}

// ---- hostile peers with a storescu queued behind them ------------------------------------------

// A storescu that connects while the provider serves another peer; it runs in its own thread.
class QueuedStorescu {
 public:
  explicit QueuedStorescu(uint16_t port)
      : thread_([this, port] {
          QElapsedTimer clock;
          clock.start();
          run_ = velmora::test::runTool("timeout 60 storescu -aec TESSARO 127.0.0.1 " +
                                        std::to_string(port) + " " +
                                        velmora::test::quoted(kCt.string()));
          seconds_ = double(clock.elapsed()) / 1000;
        }) {}
  ~QueuedStorescu() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Stored, and within `limit` seconds of connecting.
  void expectServedWithin(double limit) {
    join();
    EXPECT_EQ(run_.exitCode, 0) << run_.out;
    EXPECT_LT(seconds_, limit) << "the queued storescu waited " << seconds_ << " s";
  }

 private:
  velmora::test::ToolRun run_;
  double seconds_ = 0;
  std::thread thread_;
};

// A provider of its own with a read time-out of `readTimeout` seconds and ARTIM of one second.
class QueuedBehindHostilePeer : public HostilePeers {
 protected:
  void SetUp() override {
    HostilePeers::SetUp();
    if (!velmora::test::haveTool("storescu")) GTEST_SKIP() << "storescu is not installed";
  }
  void listenWith(int32_t readTimeout, int32_t writeTimeout = 10) {
    own.emplace();
    ownPort = test::freePort();
    ASSERT_EQ(listen(*own, ownPort, 1, {u" "}, readTimeout, writeTimeout), 0);
    own->events->setStatus = 0;
  }
  // The log of the hostile peer's association: up to the next peer's begin.
  std::vector<std::string> firstAssociationLog() const {
    const auto& log = own->events->log;
    const auto next = std::find(log.begin() + std::min<size_t>(1, log.size()), log.end(), "begin");
    return std::vector<std::string>(log.begin(), next);
  }

  // Runs `script` on a peer associated with the own provider while a storescu queues behind it;
  // the storescu must be served within `limit` seconds of connecting.
  void thenQueuedServed(const std::function<void(RawPeer&)>& script, double limit) {
    std::optional<QueuedStorescu> store;
    run([&] {
      RawPeer p(ownPort);
      p.send(echoRequest());
      if (p.nextType() != 0x02) return;
      store.emplace(ownPort);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // storescu queues
      script(p);
      store->join();
    });
    ASSERT_TRUE(store) << "not associated";
    store->expectServedWithin(limit);
  }

  std::optional<Control> own;
  uint16_t ownPort = 0;
};

// The SOP class and instance UIDs of storeCommand()'s data set, implicit VR.
Bytes storedDataSet() {
  const auto uid = [](std::string_view text) {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return value;
  };
  return cat({implicitElem(0x00080016, 26, uid("1.2.840.10008.5.1.4.1.1.7")),
              implicitElem(0x00080018, 8, uid("1.2.3.4"))});
}

double secondsSince(const QElapsedTimer& clock) { return double(clock.elapsed()) / 1000; }

// A peer that trickles a PDU one byte every 100 ms is cut off once the PDU has taken three read
// time-outs, however often bytes arrive; the storescu behind it is served.
TEST_F(QueuedBehindHostilePeer, TricklingPeerIsCutOffAtTheReadTimeout) {
  listenWith(1);
  int type = -1;
  double cutAfter = 0;
  thenQueuedServed(
      [&](RawPeer& p) {
        QElapsedTimer clock;
        clock.start();
        for (uint8_t b : echoCommand()) {  // 80 bytes: 8 s
          if (!p.send({b})) break;
          if ((type = p.nextType(100)) != -1) break;
        }
        cutAfter = secondsSince(clock);
      },
      8.0);
  EXPECT_EQ(type, 0x07);
  EXPECT_GE(cutAfter, 2.5);  // three time-outs after the accept, which came first
  EXPECT_LT(cutAfter, 4.0);
  EXPECT_EQ(firstAssociationLog(), (std::vector<std::string>{"begin", "end"}));
}

// The read time-out bounds silence, not a PDU: a peer that pauses twice inside one PDU, each
// pause shorter than the time-out and both together longer, is served.
TEST_F(QueuedBehindHostilePeer, TwoPausesInsideOnePduAreServed) {
  listenWith(1);
  const Bytes command = echoCommand();
  int type = -1;
  thenQueuedServed(
      [&](RawPeer& p) {
        for (const auto& [from, to] : {std::pair{0, 20}, std::pair{20, 50}, std::pair{50, 80}}) {
          if (from > 0) std::this_thread::sleep_for(std::chrono::milliseconds(700));
          p.send(Bytes(command.begin() + from, command.begin() + to));
        }
        type = p.nextType();
        p.send(encodeRelease({PduType::ReleaseRq}));
        p.nextType();
      },
      8.0);
  EXPECT_EQ(type, 0x04);
  EXPECT_EQ(firstAssociationLog(), (std::vector<std::string>{"begin", "receive 48 0", "end"}));
}

// A peer that falls silent inside a PDU is cut off once the read time-out has passed since its
// last byte, never earlier.
TEST_F(QueuedBehindHostilePeer, SilentPeerIsCutNoEarlierThanTheReadTimeout) {
  listenWith(2);
  const Bytes command = echoCommand();
  int type = -1;
  double cutAfter = 0;
  thenQueuedServed(
      [&](RawPeer& p) {
        QElapsedTimer clock;
        for (int at = 0; at < 40; at += 10) {
          std::this_thread::sleep_for(std::chrono::milliseconds(400));
          p.send(Bytes(command.begin() + at, command.begin() + at + 10));
          clock.start();  // from the last byte sent
        }
        type = p.nextType(8000);
        cutAfter = secondsSince(clock);
      },
      12.0);
  EXPECT_EQ(type, 0x07);
  EXPECT_GE(cutAfter, 2.0);
  EXPECT_LT(cutAfter, 2.5);
}

// A slow but steady peer whose message takes several read time-outs, each PDU within one, is
// served to the end.
TEST_F(QueuedBehindHostilePeer, SlowPeerWithinTheReadTimeoutPerPduIsServed) {
  listenWith(1);
  const Bytes dataSet = cat({storedDataSet(), implicitElem(0x7FE00010, 80000, Bytes(80000, 7))});
  int type = -1;
  double took = 0;
  thenQueuedServed(
      [&](RawPeer& p) {
        QElapsedTimer clock;
        clock.start();
        p.send(storeCommand());
        for (size_t at = 0; at < dataSet.size(); at += 16000) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          const size_t end = std::min(dataSet.size(), at + 16000);
          if (!p.send(dataPdu(Bytes(dataSet.begin() + at, dataSet.begin() + end),
                              end == dataSet.size())))
            break;
        }
        type = p.nextType();
        took = secondsSince(clock);
        p.send(encodeRelease({PduType::ReleaseRq}));
        p.nextType();
      },
      12.0);
  EXPECT_EQ(type, 0x04);
  EXPECT_GT(took, 2.0);  // longer than the read time-out
  EXPECT_EQ(firstAssociationLog(), (std::vector<std::string>{"begin", "receive 1 65024", "end"}));
}

// A peer that sends one small whole PDU of its message just inside each read time-out is cut
// off once the message has taken kMessageTimeouts of them (its few bytes add nothing at the
// least rate); the storescu behind it is served.
TEST_F(QueuedBehindHostilePeer, SlowWholePdusAreCutAtTheMessageBound) {
  listenWith(1);
  int type = -1;
  double cutAfter = 0;
  thenQueuedServed(
      [&](RawPeer& p) {
        QElapsedTimer clock;
        clock.start();
        p.send(storeCommand());
        for (int i = 0; i < 20; ++i) {  // 16 s unless cut
          if ((type = p.nextType(800)) != -1) break;
          if (!p.send(dataPdu(Bytes(100, 7), false))) break;
        }
        cutAfter = secondsSince(clock);
      },
      8.0);
  EXPECT_EQ(type, 0x07);
  EXPECT_GE(cutAfter, 2.5);  // three time-outs from the command, its first PDU
  EXPECT_LT(cutAfter, 4.5);
  EXPECT_EQ(firstAssociationLog(), (std::vector<std::string>{"begin", "end"}));
}

// A command set whose (0000,0002) length runs past its end is refused at once, not taken as "a
// data set follows" (which would hold the provider for the 30 s read time-out).
TEST_F(QueuedBehindHostilePeer, CommandSetThatDoesNotParseIsRefusedAtOnce) {
  listenWith(30);
  Bytes command = TCEchoRqMess().encode();
  command[16] = 0xFF;  // the length of (0000,0002), after the 12-byte group length
  int type = -1;
  double refusedAfter = 0;
  thenQueuedServed(
      [&](RawPeer& p) {
        QElapsedTimer clock;
        clock.start();
        p.send(buildCommandPdu(command, 1));
        type = p.nextType(5000);
        refusedAfter = secondsSince(clock);
      },
      8.0);
  EXPECT_EQ(type, 0x07);
  EXPECT_LT(refusedAfter, 3.0);
  EXPECT_EQ(firstAssociationLog(),
            (std::vector<std::string>{"begin", "receive -1 " + std::to_string(0xC000), "end"}));
}

// A C-ECHO and a C-STORE in the same read after the peer's A-ABORT (or after the release it was
// answered) reach neither the host nor the control's data set, and nothing is answered.
TEST_F(QueuedBehindHostilePeer, NothingAfterAnAbortOrReleaseIsHandled) {
  const Bytes dataSet = storedDataSet();
  const struct {
    const char* name;
    Bytes first;
    std::vector<int> answers;
  } cases[] = {{"abort", encodeAbort({0, 0}), {0}},
               {"release", encodeRelease({PduType::ReleaseRq}), {0x06, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listenWith(30);
    std::vector<int> answers;
    thenQueuedServed(
        [&](RawPeer& p) {
          p.send(cat({c.first, echoCommand(), storeCommand(), dataPdu(dataSet, true)}));
          for (;;) {
            answers.push_back(p.nextType(5000));
            if (answers.back() <= 0 || answers.size() == 4) break;
          }
        },
        8.0);
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(firstAssociationLog(), (std::vector<std::string>{"begin", "end"}));
  }
}

// A peer that floods requests without reading the answers is not read from either (TCP holds it
// back, the answers queued for it stay small), and once silent it is cut off at the read time-out
// although the A-ABORT can never go out: the close gives up after the write time-out and the
// storescu behind it is served.
TEST_F(QueuedBehindHostilePeer, PeerThatNeverReadsIsHeldBackAndCutOff) {
  listenWith(1, 2);
  const long before = residentKb();
  size_t sent = 0;
  thenQueuedServed(
      [&](RawPeer& p) {
        const int fd = p.fd();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        Bytes echoes;
        for (int i = 0; i < 1000; ++i) echoes = cat({echoes, echoCommand()});
        while (sent < (size_t{200} << 20)) {
          const size_t at = sent % echoes.size();
          const ssize_t n = ::send(fd, echoes.data() + at, echoes.size() - at, MSG_NOSIGNAL);
          if (n > 0) {
            sent += size_t(n);
            continue;
          }
          if (errno != EAGAIN) break;  // cut off
          pollfd w{fd, POLLOUT, 0};
          if (::poll(&w, 1, 500) <= 0) break;  // held back
        }
      },
      10.0);
  const long after = residentKb();
  EXPECT_LT(sent, size_t{64} << 20);
  if (kResidentSizeShowsFrees) {
    EXPECT_LT(after - before, 64 * 1024) << "resident kB before " << before << ", after " << after;
  }
  EXPECT_EQ(firstAssociationLog().back(), "end");
}

// A message over the cap set in the registry (63 MiB here) is aborted; while it arrives the
// provider holds about the cap, no doubling past it, and gives it all back once it is abandoned.
// The storescu behind it is served.
TEST_F(QueuedBehindHostilePeer, MessageOverTheCapIsAbortedAndItsMemoryGivenBack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "80 MB under ThreadSanitizer outlast the queued peer's 10 s limit; what is "
                  "measured is memory, which its shadow memory swamps";
#endif
  const platform::test::TempDir registryDir;
  const platform::test::ScopedEnv hive("VELMORA_REGISTRY_HKCU", registryDir.path().string());
  {
    platform::Registry registry(platform::RegistryRoot::CurrentUser);
    ASSERT_TRUE(registry.openKey(kTessaroSettingsKey, true));
    registry.writeInteger(kMaxMessageMBValue, 63);
  }
  listenWith(30);
  constexpr long capKb = 63 * 1024;
  EXPECT_EQ(own->tessaro->controller().scp().maxMessageBytes(), uint64_t(capKb) * 1024);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = residentKb();
  long during = 0;  // the highest resident size read while the message arrived
  int type = -1;
  thenQueuedServed(
      [&](RawPeer& p) {
        p.send(storeCommand());
        const Bytes pdu = dataPdu(Bytes(16000, 0), false);
        for (int i = 0; i < 5000 && p.send(pdu); ++i)  // 80 MB
          if (i % 64 == 0) during = std::max(during, residentKb());
        type = p.nextType();
        p.closeNow();
      },
      10.0);
  ASSERT_TRUE(spin([&] { return own->tessaro->controller().scp().ScpState() == 1; }));
  const long peak = statusKb("VmHWM:");
  const long after = residentKb();
  std::cout << "resident kB before " << before << ", during up to " << during << ", peak " << peak
            << ", after " << after << "\n";
  EXPECT_EQ(type, 0x07);
  EXPECT_NE(std::find(own->events->log.begin(), own->events->log.end(),
                      "error " + std::to_string(EMSGSIZE)),
            own->events->log.end());
  if (kResidentSizeShowsFrees) {
    EXPECT_LT(peak - before, capKb * 5 / 4);
    EXPECT_LT(after - before, 16 * 1024);
  }
  EXPECT_EQ(own->tessaro->controller().scp().heldMessageBytes(), 0u);
}

// A provider given MaxPDULen 0 announces no limit and takes a data set of 70 MB sent in one PDU
// (as a peer told "no limit" may send it); a PDU longer than the message cap is still aborted.
TEST_F(HostilePeers, UnlimitedPduLengthTakesAWholeDataSetInOnePdu) {
  Control own;
  own.events->setStatus = 0;
  const uint16_t ownPort = test::freePort();
  ASSERT_EQ(listen(own, ownPort, 30, {u" "}, 10, 10, 0), 0);
  own.tessaro->controller().scp().setMaxMessageBytes(uint64_t{100} << 20);
  constexpr uint32_t kPixels = 70u << 20;
  const Bytes dataSet =
      cat({storedDataSet(), implicitElem(0x7FE00010, kPixels, Bytes(kPixels, 7))});
  int type = -1;
  Bytes announced;
  run([&] {
    RawPeer p(ownPort);
    p.send(echoRequest());
    if (p.nextType() != 0x02) return;
    const Bytes& accept = p.lastPdu();
    announced.assign(accept.end() - (8 + 10 + 11), accept.end() - (10 + 11));  // before 0x52, 0x55
    p.send(cat({storeCommand(), dataPdu(dataSet, true)}));
    type = p.nextType(20000);
    p.send(encodeRelease({PduType::ReleaseRq}));
    p.nextType();
  });
  EXPECT_EQ(announced, (Bytes{0x51, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(type, 0x04);
  ASSERT_TRUE(spin([&] { return own.tessaro->controller().scp().ScpState() == 1; }));
  EXPECT_EQ(own.events->log, (std::vector<std::string>{"begin", "receive 1 65024", "end"}));
  int32_t index = -1;
  Variant vr, vl, level;
  own.itf->FindByTag(int32_t(0x7FE00010), &vr, &vl, &level, 0, &index);
  EXPECT_EQ(vl, Variant(int32_t(kPixels)));

  own.tessaro->controller().scp().setMaxMessageBytes(uint64_t{1} << 20);
  type = -1;
  run([&] {
    RawPeer p(ownPort);
    p.send(echoRequest());
    if (p.nextType() != 0x02) return;
    p.send(cat({storeCommand(), dataPdu(Bytes(2u << 20, 7), true)}));
    type = p.nextType();
  });
  EXPECT_EQ(type, 0x07);
}

// A received message whose bulk is one long value that is not native pixel data (a private OB,
// an encapsulated document) is held once: while it arrives, is parsed and saved the process peaks
// at no more than 1.3 times the message, and afterwards it keeps about the message's size.
TEST_F(HostilePeers, LongValueThatIsNotPixelDataIsHeldOnce) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "two 64 MB messages take minutes under ThreadSanitizer, past the peer's time "
                  "limit; what they measure is memory, which its shadow memory swamps";
#endif
  constexpr uint32_t kValueBytes = 64u << 20;
  const auto uid = [](std::string_view text) {
    Bytes value(text.begin(), text.end());
    if (value.size() % 2) value.push_back(0);
    return value;
  };
  const struct {
    const char* name;
    Bytes before;  // the elements before the long value
    uint32_t tag;
  } cases[] = {
      {"private OB", implicitElem(0x00090010, 8, Bytes{'V', 'E', 'L', 'M', 'O', 'R', 'A', ' '}),
       0x00091010},
      {"encapsulated document",
       cat({implicitElem(0x00420010, 4, Bytes{'D', 'o', 'c', ' '}),
            implicitElem(0x00420012, 16, uid("application/pdf"))}),
       0x00420011},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::test::TempDir scratch;
    const fs::path saved = scratch / "received.dcm";
    int32_t res = -2;
    long atStore = 0;
    provider.events->onStore = [&] {
      atStore = residentKb();
      provider.itf->SaveDicomFile(saved.u16string(), &res);
    };
    const Bytes head = cat({implicitElem(0x00080016, 26, uid("1.2.840.10008.5.1.4.1.1.7")),
                            implicitElem(0x00080018, 8, uid("1.2.3.4")), c.before,
                            implicitElem(c.tag, kValueBytes)});
    const uint64_t messageKb = (head.size() + kValueBytes) / 1024;
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = residentKb();
    int type = -1;
    run([&] {
      RawPeer p(port);
      if (!beginStore(p)) return;
      p.send(dataPdu(head, false));
      Bytes piece(16000);
      for (uint32_t sent = 0; sent < kValueBytes;) {
        const uint32_t n = std::min<uint32_t>(uint32_t(piece.size()), kValueBytes - sent);
        piece.resize(n);
        std::fill(piece.begin(), piece.end(), uint8_t(sent / 16000));
        sent += n;
        if (!p.send(dataPdu(piece, sent == kValueBytes))) return;
      }
      type = p.nextType(20000);
      p.send(encodeRelease({PduType::ReleaseRq}));
      p.nextType();
    });
    const long peak = statusKb("VmHWM:");
    const long kept = residentKb();
    std::cout << c.name << ": message " << messageKb << " kB, resident before " << before
              << ", at the host's event " << atStore << ", peak " << peak << ", kept " << kept
              << "\n";
    EXPECT_EQ(type, 0x04);
    EXPECT_EQ(res, 0);
    EXPECT_GT(fs::file_size(saved), head.size() + kValueBytes);  // with file meta
    EXPECT_LT(fs::file_size(saved), head.size() + kValueBytes + 1024);
    int32_t index = -1;
    Variant vr, vl, level;
    provider.itf->FindByTag(int32_t(c.tag), &vr, &vl, &level, 0, &index);
    EXPECT_EQ(vl, Variant(int32_t(kValueBytes)));
    if (kResidentSizeShowsFrees) {
      EXPECT_LT(peak - before, long(messageKb * 13 / 10));
      EXPECT_LT(kept - before, long(messageKb * 11 / 10));
    }
  }
}

// Without a registry value the cap is the default 2 GiB.
TEST(ProviderSettings, MessageCapDefaultsTo2GiB) {
  const platform::test::TempDir registryDir;
  const platform::test::ScopedEnv hive("VELMORA_REGISTRY_HKCU", registryDir.path().string());
  EXPECT_EQ(providerMaxMessageBytes(), kDefaultMaxMessageBytes);
  platform::Registry registry(platform::RegistryRoot::CurrentUser);
  ASSERT_TRUE(registry.openKey(kTessaroSettingsKey, true));
  for (const int32_t megabytes : {0, -5}) {
    registry.writeInteger(kMaxMessageMBValue, megabytes);
    EXPECT_EQ(providerMaxMessageBytes(), kDefaultMaxMessageBytes) << megabytes;
  }
  registry.writeString(kMaxMessageMBValue, "64");
  EXPECT_EQ(providerMaxMessageBytes(), kDefaultMaxMessageBytes);
  registry.writeInteger(kMaxMessageMBValue, 4096);
  EXPECT_EQ(providerMaxMessageBytes(), uint64_t{4} << 30);
}

}  // namespace
}  // namespace velmora::network
