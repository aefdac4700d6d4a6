#pragma once
// Golden PDUs written from the wire layouts, byte by byte.

#include "bytes.h"

namespace velmora::network::test {

// A-ASSOCIATE-RQ from "VELMORA" to "STORESCP" offering Verification (id 1) in implicit VR
// little endian, explicit little and explicit big endian; max PDU 16384, class UID "1.2.3",
// version "V1".
inline Bytes goldenAssoRq() {
  return Bytes{0x01, 0x00} + be32(216)    // type, reserved, PDU length
         + Bytes{0x00, 0x01, 0x00, 0x00}  // version 1, reserved
         + text("STORESCP        ")       // called AE title
         + text("VELMORA         ")       // calling AE title
         + zeros(32)                      //
         + Bytes{0x10, 0x00} + be16(21) + text("1.2.840.10008.3.1.1.1") + Bytes{0x20, 0x00} +
         be16(92)                         // presentation context item
         + Bytes{0x01, 0x00, 0x00, 0x00}  // id 1
         + Bytes{0x30, 0x00} + be16(17) + text("1.2.840.10008.1.1") + Bytes{0x40, 0x00} + be16(17) +
         text("1.2.840.10008.1.2") + Bytes{0x40, 0x00} + be16(19) + text("1.2.840.10008.1.2.1") +
         Bytes{0x40, 0x00} + be16(19) + text("1.2.840.10008.1.2.2") + Bytes{0x50, 0x00} +
         be16(23)                                       // user information
         + Bytes{0x51, 0x00} + be16(4) + be32(16384)    //
         + Bytes{0x52, 0x00} + be16(5) + text("1.2.3")  //
         + Bytes{0x55, 0x00} + be16(2) + text("V1");
}

// The provider's accept of goldenAssoRq: max PDU 32768, class UID "1.2.3.4", version "SCP".
inline Bytes goldenAssoAc() {
  return Bytes{0x02, 0x00} + be32(152)    //
         + Bytes{0x00, 0x01, 0x00, 0x00}  //
         + text("STORESCP        ") + text("VELMORA         ") + zeros(32) + Bytes{0x10, 0x00} +
         be16(21) + text("1.2.840.10008.3.1.1.1") + Bytes{0x21, 0x00} + be16(25)  // id 1, result 0
         + Bytes{0x01, 0x00, 0x00, 0x00}                                          //
         + Bytes{0x40, 0x00} + be16(17) + text("1.2.840.10008.1.2") + Bytes{0x50, 0x00} +
         be16(26)                                         //
         + Bytes{0x51, 0x00} + be16(4) + be32(32768)      //
         + Bytes{0x52, 0x00} + be16(7) + text("1.2.3.4")  //
         + Bytes{0x55, 0x00} + be16(3) + text("SCP");
}

inline Bytes goldenAssoRj() { return {0x03, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x01, 0x03}; }
inline Bytes goldenReleaseRq() {
  return {0x05, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
}
inline Bytes goldenReleaseRp() {
  return {0x06, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
}
inline Bytes goldenAbort() { return {0x07, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}; }

// P-DATA-TF with one command item of three bytes on context 1.
inline Bytes goldenDataTf() {
  return Bytes{0x04, 0x00} + be32(9) + be32(5) + Bytes{0x01, 0x03, 0xAA, 0xBB, 0xCC};
}

}  // namespace velmora::network::test
