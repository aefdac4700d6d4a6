#pragma once
// Tag-to-VR dictionary: one VR per tag of the DICOM data and command dictionaries, and the group
// numbers the system knows. No names, no value multiplicities. Tags are compared exactly: the
// repeating curve and overlay groups are entered only as the literal groups 50FF and 60FF.

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::dicom {

// The dictionary VR of a tag; "UN" for any tag the dictionary does not list (private tags, the
// item and delimiter tags). Tags with several VRs answer one of them: US for US/SS (XS for four
// tags), US for US/SS/OW, OW for Pixel Data and Overlay Data, OB for other OB/OW tags.
std::string_view GetVRByTag(uint32_t tag);

// Tags whose VR is US or SS by the image's Pixel Representation (pixel values, padding, LUT and
// palette descriptors, real world value and histogram bounds): the dictionary answers US or XS.
bool IsPixelRepresentationVR(uint32_t tag);

bool IsKnownGroup(uint16_t group);
// The known group numbers: 0001-0007 and the standard's groups; never 0000 or the item group.
std::span<const uint16_t> KnownGroups();

}  // namespace velmora::dicom
