#pragma once
// In-memory records of the upper layer PDUs. Texts hold one byte per character. Lengths are
// not stored: the encoders compute them, the decoders check them.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::network {

enum class PduType : uint8_t {
  AssociateRq = 0x01,
  AssociateAc = 0x02,
  AssociateRj = 0x03,
  DataTf = 0x04,
  ReleaseRq = 0x05,
  ReleaseRp = 0x06,
  Abort = 0x07,
};

// Item and sub-item types.
constexpr uint8_t kItemAppContext = 0x10;
constexpr uint8_t kItemPresContextRq = 0x20;
constexpr uint8_t kItemPresContextAc = 0x21;
constexpr uint8_t kSubItemAbstractSyntax = 0x30;
constexpr uint8_t kSubItemTransferSyntax = 0x40;
constexpr uint8_t kItemUserInfo = 0x50;
constexpr uint8_t kSubItemMaxLength = 0x51;
constexpr uint8_t kSubItemImpleClassUid = 0x52;
constexpr uint8_t kSubItemAsyncOpsWindow = 0x53;
constexpr uint8_t kSubItemRoleSelection = 0x54;
constexpr uint8_t kSubItemImpleVerName = 0x55;
constexpr uint8_t kSubItemExtendedNegotiation = 0x56;
constexpr uint8_t kSubItemCommonExtendedNegotiation = 0x57;
constexpr uint8_t kSubItemUserIdentityRq = 0x58;
constexpr uint8_t kSubItemUserIdentityAc = 0x59;

// Message control header of a presentation data value item.
constexpr uint8_t kMchDataMore = 0x00;
constexpr uint8_t kMchDataLast = 0x02;
constexpr uint8_t kMchCommandLast = 0x03;
constexpr uint8_t kMchCommandBit = 0x01;
constexpr uint8_t kMchLastBit = 0x02;

// Presentation context results of an A-ASSOCIATE-AC.
constexpr uint8_t kContextAccepted = 0;
constexpr uint8_t kContextUserRejection = 1;
constexpr uint8_t kContextProviderRejection = 2;
constexpr uint8_t kContextAbstractSyntaxNotSupported = 3;
constexpr uint8_t kContextTransferSyntaxesNotSupported = 4;

constexpr size_t kPduHeaderSize = 6;
constexpr size_t kAeTitleSize = 16;
constexpr size_t kAssoFixedSize = 74;  // header, version, reserved, AE titles, 32 reserved
constexpr size_t kShortPduSize = 10;   // A-ASSOCIATE-RJ, A-RELEASE-RQ/RP, A-ABORT
constexpr uint32_t kShortPduLength = 4;
constexpr uint16_t kProtocolVersion = 0x0001;

inline constexpr std::string_view kAppContextUid = "1.2.840.10008.3.1.1.1";
inline constexpr std::string_view kImplicitLittleEndianUid = "1.2.840.10008.1.2";

struct TAppContexItem {
  std::string uid;
};

struct TAbstractSyntaxItem {
  std::string uid;
};

struct TTranSyntaxItem {
  std::string uid;
};

// A presentation context of a request (any number of transfer syntaxes, result unused) or of
// an accept (one transfer syntax and a result).
struct TPresContextItem {
  uint8_t contextId = 0;
  uint8_t result = kContextAccepted;
  TAbstractSyntaxItem abstractSyntax;
  std::vector<TTranSyntaxItem> transferSyntaxes;
};

struct TImpleClassUid {
  std::string value;
};

struct TImpleVerName {
  std::string value;
};

struct TUserInfoItem {
  uint32_t maxLength = 0;
  TImpleClassUid impleClassUid;
  TImpleVerName impleVerName;
};

// A-ASSOCIATE-RQ or -AC. AE titles are written padded or cut to 16 bytes; decoded ones keep
// their 16 bytes, padding included.
struct TAssoPdu {
  PduType pduType = PduType::AssociateRq;
  uint16_t protocolVersion = kProtocolVersion;
  std::string calledAETitle;
  std::string callingAETitle;
  TAppContexItem appContext{std::string(kAppContextUid)};
  std::vector<TPresContextItem> presContexts;
  TUserInfoItem userInfo;
};

struct TAssoRjPdu {
  uint8_t result = 0;
  uint8_t source = 0;
  uint8_t reason = 0;
};

// The provider's reject: rejected-permanent, service user, calling AE title not recognised.
constexpr TAssoRjPdu kCallingAeRejected{1, 1, 3};

struct TAbortPdu {
  uint8_t source = 0;
  uint8_t reason = 0;
};

struct TReleasePdu {
  PduType pduType = PduType::ReleaseRq;
};

struct TpresDataValueItem {
  uint8_t contextId = 1;
  uint8_t controlHeader = kMchCommandLast;
  std::vector<uint8_t> fragment;
};

struct TDataTfPdu {
  std::vector<TpresDataValueItem> items;
};

// Received P-DATA-TF PDUs laid end to end as they arrived.
using TDataPduBuf = std::vector<uint8_t>;

// Raised by an encoder when a value does not fit its length field.
class PduError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora::network
