#pragma once
// pydicom scripts that make the peer tests' input files from the sample files.

namespace velmora::network::test {

// SRC OUT: SRC with private elements and a Digital Signatures Sequence after the pixel data.
inline constexpr const char* kAddElementsAfterPixelDataScript = R"(
import sys, pydicom
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence
ds = pydicom.dcmread(sys.argv[1])
ds.add_new(0x7FE10010, 'LO', 'ACME 1.1')
ds.add_new(0x7FE11001, 'OB', b'\x09\x08\x07\x06')
item = Dataset()
item.add_new(0x04000005, 'US', 1)
item.add_new(0x04000100, 'UI', '1.2.826.0.1.3680043.2.1')
item.add_new(0x04000105, 'DT', '20240102030405')
item.add_new(0x04000120, 'OB', b'\x01\x02\x03\x04\x05\x06')
ds.add_new(0xFFFAFFFA, 'SQ', Sequence([item]))
ds.save_as(sys.argv[2], write_like_original=True)
)";

// SRC OUT: an encapsulated SRC whose last fragment loses the pad byte after its codestream, so
// that its length is odd.
inline constexpr const char* kOddLastFragmentScript = R"(
import sys, struct
data = open(sys.argv[1], 'rb').read()
start = data.index(b'\xe0\x7f\x10\x00OB\x00\x00\xff\xff\xff\xff') + 12
items, pos = [], start
while True:
    group, element, length = struct.unpack('<HHI', data[pos:pos + 8])
    if (group, element) == (0xFFFE, 0xE0DD):
        break
    items.append(data[pos + 8:pos + 8 + length])
    pos += 8 + length
assert items[-1].endswith(b'\xff\xd9\x00'), 'no pad byte to drop'
items[-1] = items[-1][:-1]
out = data[:start] + b''.join(struct.pack('<HHI', 0xFFFE, 0xE000, len(i)) + i for i in items) + data[pos:]
open(sys.argv[2], 'wb').write(out)
)";

// OUT: a small explicit VR little endian file whose item and sequence delimiters carry length
// fields near 2 GiB (any length is allowed there).
inline constexpr const char* kHugeDelimiterLengthsScript = R"(
import sys, struct
def elem(tag, vr, value):
    head = struct.pack('<HH', tag >> 16, tag & 0xFFFF) + vr
    if vr in (b'OB', b'SQ'):
        return head + b'\0\0' + struct.pack('<I', len(value) if value is not None else 0xFFFFFFFF) + (value or b'')
    return head + struct.pack('<H', len(value)) + value
def delim(element, length):
    return struct.pack('<HHI', 0xFFFE, element, length)
meta_rest = elem(0x00020001, b'OB', b'\0\1') + elem(0x00020010, b'UI', b'1.2.840.10008.1.2.1\0')
meta = elem(0x00020000, b'UL', struct.pack('<I', len(meta_rest))) + meta_rest
body = elem(0x00080016, b'UI', b'1.2.840.10008.5.1.4.1.1.7\0') + elem(0x00080018, b'UI', b'1.2.3.4\0')
for tag in (0x00081115, 0x00081120, 0x00081140):
    body += elem(tag, b'SQ', None) + delim(0xE000, 0xFFFFFFFF) + elem(0x00081150, b'UI', b'1.2\0')
    body += delim(0xE00D, 0x7FFFFFF0) + delim(0xE0DD, 0x7FFFFFF0)
open(sys.argv[1], 'wb').write(b'\0' * 128 + b'DICM' + meta + body)
)";

}  // namespace velmora::network::test
