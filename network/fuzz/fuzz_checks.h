#pragma once
// What the network fuzz targets check beyond "no crash"; the libFuzzer mains and the replay of
// saved inputs (a test) call the same functions. A failed check aborts.
//  - checkPduStream: bytes of a TCP stream, cut into reads (the first byte picks the read size),
//    through the PDU reader and every decoder; a PDU that decodes encodes again to the same bytes.
//  - checkScpStream: the same stream as one peer's bytes to the provider's state machine; once
//    it has closed the connection nothing more goes out and nothing reaches the host, and no
//    message holds more than the cap.
//  - checkDataSet: the control's memory parser; a loaded data set encodes, and its encoding
//    reads back to the same elements at the same levels; a native one converted to implicit VR
//    loads again (a value of unknown VR that only starts like an item stays bytes) unless it
//    holds a tag of a sequence with another VR; the same bytes also load as a received data set
//    in the syntax the first byte picks.

#include <cstddef>
#include <cstdint>

namespace velmora::network::fuzz {

void checkPduStream(const uint8_t* data, size_t size);
void checkScpStream(const uint8_t* data, size_t size);
void checkDataSet(const uint8_t* data, size_t size);

}  // namespace velmora::network::fuzz
