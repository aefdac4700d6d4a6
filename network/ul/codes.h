#pragma once
// Result codes of the association members and the upper layer state numbers they move to.

#include <cstdint>

namespace velmora::network {

constexpr int32_t kResOk = 0;
constexpr int32_t kResFailed = -1;  // wrong state, unknown kind, unusable context list
constexpr int32_t kResNoVerificationContext = 80007;
constexpr int32_t kResNoStoreContext = 0x80008;
constexpr int32_t kResContextRefusedBase = 80200;  // + the accept's result

// State numbers of the upper layer state machines.
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateAnsweringRequest = 3;
constexpr int32_t kStateEstablished = 6;
constexpr int32_t kStateAwaitingClose = 13;

}  // namespace velmora::network

namespace velmora::network {

constexpr int32_t kResEchoNotVerification = 0x80010;
constexpr int32_t kResUnexpectedPdu = 0x80017;

}  // namespace velmora::network
