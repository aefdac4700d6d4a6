#pragma once
// A pydicom check for the peer tests: each pair of files "sent received" given as arguments holds
// the same elements, pixel bytes included (group lengths and trailing padding aside, which the
// control drops when it reads and writes group lengths again only where the file had them).
// Exit 0 when every pair agrees; otherwise the differing tags are printed.

namespace velmora::network::test {

inline constexpr const char* kSameElementsScript = R"(
import sys, pydicom
def strip(ds):
    for e in list(ds):
        if e.tag.element == 0 or e.tag == 0xFFFCFFFC: del ds[e.tag]
        elif e.VR == 'SQ':
            for item in e.value: strip(item)
    return ds
bad = 0
for sent, got in zip(sys.argv[1::2], sys.argv[2::2]):
    a, b = strip(pydicom.dcmread(sent, force=True)), strip(pydicom.dcmread(got))
    if a != b:
        print('differs', sent, got, [str(e.tag) for e in a if e.tag not in b or b[e.tag] != e]); bad = 1
    ts = a.file_meta.get('TransferSyntaxUID') if hasattr(a, 'file_meta') else None
    if ts and ts != b.file_meta.TransferSyntaxUID:
        print('syntax', sent, b.file_meta.TransferSyntaxUID); bad = 1
sys.exit(bad)
)";

}  // namespace velmora::network::test
