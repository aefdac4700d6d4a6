// Peer check: every pydicom sample file that the viewer control shows renders, at its default
// window, to the same 8-bit image as DCMTK's dcmj2pnm / dcm2pnm with that window in stored units
// (no modality transform), within one grey level. RGB images have no window in DCMTK: the
// control's fixed RGB window (width 256, centre 127: stored v shows as min(v + 2, 255)) is
// applied to DCMTK's output before comparing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pnm_file.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using velmora::test::haveTool;
using velmora::test::quoted;
using velmora::test::runTool;
using velmora::test::ToolRun;

const fs::path kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

std::string lastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

using velmora::test::Pnm;
using velmora::test::readPnm;

using velmora::platform::test::TempDir;

// Files whose rendering differs from DCMTK's for a known reason.
const std::map<std::string, std::string> kKnownDifferences = {};

struct Comparison {
  bool rendered = false;  // false: the viewer does not show the file
  bool peerRendered = false;
  std::string note;  // why not rendered
  bool rgb = false;
  int width = 0, height = 0;
  double windowWidth = 0, windowCenter = 0;
  int frames = 1;
  int worst = 0;    // largest difference in grey levels
  size_t over = 0;  // pixels differing by more than one level
  bool layoutDiffers = false;
};

// `peerFile`, when given, is what DCMTK renders instead of `file` (the same image stored
// otherwise).
Comparison compare(const char* peer, const fs::path& file, const fs::path& dir, int frame = 1,
                   const fs::path& peerFile = {}) {
  Comparison c;
  const fs::path ours = dir / "ours.pnm";
  const fs::path theirs = dir / "theirs.pnm";
  fs::remove(ours);
  fs::remove(theirs);
  const ToolRun render = runTool(std::string(SORVANE_RENDER) + " " + quoted(file.string()) + " " +
                                 quoted(ours.string()) + " " + std::to_string(frame));
  if (render.exitCode != 0) {
    c.note = lastLine(render.out);
    return c;
  }
  const size_t at = render.out.find("window ");
  Pnm a;
  if (at == std::string::npos ||
      std::sscanf(render.out.c_str() + at, "window %lf %lf", &c.windowWidth, &c.windowCenter) !=
          2 ||
      !readPnm(ours, a)) {
    c.note = "no window or image written";
    return c;
  }
  c.rendered = true;
  if (const size_t f = render.out.find("frames "); f != std::string::npos)
    std::sscanf(render.out.c_str() + f, "frames %d", &c.frames);
  c.rgb = a.rgb;
  c.width = a.width;
  c.height = a.height;
  std::string command = std::string(peer) + " -O -M +F " + std::to_string(frame) + " ";
  if (!a.rgb) {
    char window[128];
    std::snprintf(window, sizeof window, "+Ww %.17g %.17g ", c.windowCenter, c.windowWidth);
    command += window;
  }
  const ToolRun dcmtk = runTool(command + quoted((peerFile.empty() ? file : peerFile).string()) +
                                " " + quoted(theirs.string()));
  Pnm b;
  if (dcmtk.exitCode != 0 || !readPnm(theirs, b)) return c;
  c.peerRendered = true;
  if (a.rgb != b.rgb || a.width != b.width || a.height != b.height) {
    c.layoutDiffers = true;
    return c;
  }
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    int expected = b.bytes[i];
    if (a.rgb) expected = std::min(expected + 2, 255);
    const int diff = std::abs(int{a.bytes[i]} - expected);
    c.worst = std::max(c.worst, diff);
    if (diff > 1) ++c.over;
  }
  return c;
}

TEST(SorvaneRenderPeer, PydicomSamplesMatchDcmtkWithinOneGreyLevel) {
  const char* peer = haveTool("dcmj2pnm") ? "dcmj2pnm" : haveTool("dcm2pnm") ? "dcm2pnm" : nullptr;
  if (!peer) VELMORA_SKIP_MISSING("DCMTK's dcmj2pnm / dcm2pnm not installed");
  if (!fs::is_directory(kSamples)) VELMORA_SKIP_MISSING("pydicom's sample files not installed");
  const bool haveDcmdjpeg = velmora::test::havePeerTool("dcmdjpeg");

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kSamples))
    if (entry.path().extension() == ".dcm") files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  TempDir dir;
  int compared = 0;
  std::ostringstream report;
  std::vector<std::string> unexpected;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const Comparison c = compare(peer, file, dir.path());
    if (!c.rendered) {
      report << name << ": not shown by the viewer (" << c.note << ")\n";
      continue;
    }
    if (!c.peerRendered) {
      report << name << ": DCMTK cannot render it\n";
      continue;
    }
    ++compared;
    if (c.layoutDiffers) {
      unexpected.push_back(name + ": layout differs");
      continue;
    }
    report << name << ": " << (c.rgb ? "RGB" : "grey") << " " << c.width << "x" << c.height
           << " window " << c.windowWidth << "/" << c.windowCenter << ", largest difference "
           << c.worst;
    if (c.worst > 1 && haveDcmdjpeg) {
      // Lossy JPEG decoders may differ by a few levels: render DCMTK's own decoding of the file
      // through the viewer, so that only the rendering is compared.
      const fs::path decoded = dir.path() / "decoded.dcm";
      if (runTool("dcmdjpeg " + quoted(file.string()) + " " + quoted(decoded.string())).exitCode ==
          0) {
        const Comparison d = compare(peer, decoded, dir.path());
        if (d.rendered && d.peerRendered && !d.layoutDiffers && d.worst < c.worst) {
          report << " (JPEG decoders differ; DCMTK's decoding renders within " << d.worst << ")";
          if (d.worst <= 1) {
            report << "\n";
            continue;
          }
        }
      }
    }
    report << "\n";
    if (c.frames > 1 && c.worst <= 1) {
      const Comparison last = compare(peer, file, dir.path(), c.frames);
      report << "  frame " << c.frames << ": largest difference " << last.worst << "\n";
      if (!last.rendered || !last.peerRendered || last.layoutDiffers || last.worst > 1)
        unexpected.push_back(name + ": frame " + std::to_string(c.frames) + " differs");
    }
    if (c.worst > 1) {
      const auto known = kKnownDifferences.find(name);
      if (known == kKnownDifferences.end())
        unexpected.push_back(name + ": " + std::to_string(c.over) +
                             " pixels differ by more than 1 (largest " + std::to_string(c.worst) +
                             ")");
      else
        report << "  known: " << known->second << "\n";
    }
  }
  std::printf("%s", report.str().c_str());
  EXPECT_GT(compared, 10);
  for (const std::string& u : unexpected) ADD_FAILURE() << u;
}

// Frames spanning several fragments are cut by the basic offset table, or without one by their
// end-of-image markers. Each frame renders as DCMTK renders it from the file with an offset table
// (DCMTK cannot cut frames without one), within the few levels by which two lossy JPEG decoders
// round differently; and exactly as the same frames stored one fragment each.
TEST(SorvaneRenderPeer, JpegFramesSpanningFragmentsMatchDcmtk) {
  if (!haveTool("dcmj2pnm") || !haveTool("dcmcjpeg") || !haveTool("dcmdrle"))
    VELMORA_SKIP_MISSING("DCMTK not installed");
  if (!fs::is_directory(kSamples)) VELMORA_SKIP_MISSING("pydicom's sample files not installed");
  TempDir dir;
  const fs::path plain = dir.path() / "plain.dcm";
  ASSERT_EQ(runTool("dcmdrle " + quoted((kSamples / "SC_rgb_rle_2frame.dcm").string()) + " " +
                    quoted(plain.string()))
                .exitCode,
            0);
  auto make = [&](const std::string& options, const char* name) {
    const fs::path out = dir.path() / name;
    EXPECT_EQ(runTool("dcmcjpeg +eb " + options + " " + quoted(plain.string()) + " " +
                      quoted(out.string()))
                  .exitCode,
              0);
    return out;
  };
  const fs::path whole = make("+ff", "whole.dcm");
  const fs::path withTable = make("+fs 1 +ot", "table.dcm");
  const fs::path withoutTable = make("+fs 1 -ot", "notable.dcm");
  // At least two fragments per frame.
  const ToolRun dump = runTool("dcmdump -q " + quoted(withoutTable.string()));
  size_t items = 0;
  for (size_t at = dump.out.find("(fffe,e000) pi"); at != std::string::npos;
       at = dump.out.find("(fffe,e000) pi", at + 1))
    ++items;
  ASSERT_GE(items, 5u) << dump.out;

  auto ours = [&](const fs::path& file, int frame) {
    const fs::path out = dir.path() / ("ours" + std::to_string(frame) + ".pnm");
    runTool(std::string(SORVANE_RENDER) + " " + quoted(file.string()) + " " + quoted(out.string()) +
            " " + std::to_string(frame));
    Pnm pnm;
    EXPECT_TRUE(readPnm(out, pnm));
    return pnm.bytes;
  };
  for (const fs::path& split : {withTable, withoutTable}) {
    SCOPED_TRACE(split.filename().string());
    for (int frame : {1, 2}) {
      SCOPED_TRACE(frame);
      const Comparison c = compare("dcmj2pnm", split, dir.path(), frame, withTable);
      ASSERT_TRUE(c.rendered) << c.note;
      ASSERT_TRUE(c.peerRendered);
      EXPECT_EQ(c.frames, 2);
      EXPECT_FALSE(c.layoutDiffers);
      EXPECT_LE(c.worst, 6);
      EXPECT_EQ(ours(split, frame), ours(whole, frame));
    }
  }
  EXPECT_NE(ours(withTable, 1), ours(withTable, 2));
}

// Nothing writes to the pipe: a loader opening it the ordinary way would wait for a writer.
TEST(SorvaneRenderPeer, NamedPipeFailsAtOnce) {
  TempDir dir;
  const fs::path pipe = dir.path() / "pipe.dcm";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const ToolRun render =
      runTool("timeout 10 " + std::string(SORVANE_RENDER) + " " + quoted(pipe.string()) + " " +
              quoted((dir.path() / "out.pnm").string()));
  EXPECT_EQ(render.exitCode, 1);  // not timeout's 124
}

// An 8- or 16-bit explicit little-endian file whose samples carry bits outside the stored value:
// overlay bits above it in a square (old files kept overlays there), and with a high bit above
// BitsStored - 1 the value moved up with noise below it.
void writeOverlayFile(const fs::path& path, int bitsAllocated, int bitsStored, int highBit,
                      bool isSigned) {
  auto u16 = [](std::string& out, unsigned v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
  };
  // Explicit VR little endian; OB and OW with the reserved bytes and a 32-bit length.
  auto elem = [&](std::string& out, unsigned group, unsigned element, const std::string& vr,
                  const std::string& value) {
    u16(out, group);
    u16(out, element);
    out += vr;
    const auto n = static_cast<unsigned>(value.size());
    if (vr == "OB" || vr == "OW") {
      u16(out, 0);
      u16(out, n & 0xFFFF);
      u16(out, n >> 16);
    } else {
      u16(out, n);
    }
    out += value;
  };
  auto us = [&](std::string& out, unsigned element, unsigned v) {
    std::string value;
    u16(value, v);
    elem(out, 0x0028, element, "US", value);
  };
  const int rows = 32, columns = 40, shift = highBit + 1 - bitsStored;
  const int range = 1 << bitsStored;
  const unsigned sampleMask = bitsAllocated == 8 ? 0xFFu : 0xFFFFu;
  std::string pixels;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      unsigned v =
          unsigned((x * 97 + y * 31) % range - (isSigned ? range / 2 : 0)) & unsigned(range - 1);
      v = (v << shift) | unsigned(x & ((1 << shift) - 1));
      if (x >= 8 && x < 20 && y >= 8 && y < 20) v |= 0xFFFFu << (highBit + 1);
      v &= sampleMask;
      if (bitsAllocated == 8)
        pixels.push_back(char(v));
      else
        u16(pixels, v);
    }
  }
  std::string body;
  elem(body, 0x0008, 0x0016, "UI", std::string("1.2.840.10008.5.1.4.1.1.7") + '\0');
  us(body, 0x0002, 1);
  elem(body, 0x0028, 0x0004, "CS", "MONOCHROME2 ");
  us(body, 0x0010, rows);
  us(body, 0x0011, columns);
  us(body, 0x0100, unsigned(bitsAllocated));
  us(body, 0x0101, unsigned(bitsStored));
  us(body, 0x0102, unsigned(highBit));
  us(body, 0x0103, isSigned ? 1 : 0);
  elem(body, 0x7FE0, 0x0010, bitsAllocated == 8 ? "OB" : "OW", pixels);
  std::string meta;
  elem(meta, 0x0002, 0x0001, "OB", std::string{'\0', '\1'});
  elem(meta, 0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1") + '\0');
  std::string length;
  u16(length, unsigned(meta.size()));
  u16(length, 0);
  std::string head(128, '\0');
  head += "DICM";
  elem(head, 0x0002, 0x0000, "UL", length);
  std::ofstream(path, std::ios::binary) << head << meta << body;
}

// Bits above the high bit are not part of the value, and a high bit other than BitsStored - 1
// says where the value lies: the file renders as dcmj2pnm renders it.
TEST(SorvaneRenderPeer, BitsOutsideTheStoredValueRenderLikeDcmtk) {
  if (!haveTool("dcmj2pnm")) GTEST_SKIP() << "DCMTK's dcmj2pnm not installed";
  TempDir dir;
  struct Case {
    const char* name;
    int bitsAllocated, bitsStored, highBit;
    bool isSigned;
  } cases[] = {{"overlay above 12 bits", 16, 12, 11, false},
               {"high bit 13 of 12 bits", 16, 12, 13, false},
               {"signed with overlay above", 16, 12, 11, true},
               {"8-bit overlay above 6 bits", 8, 6, 5, false},
               {"8-bit high bit 6 of 5 bits", 8, 5, 6, false},
               {"8-bit high bit 7 of 4 bits", 8, 4, 7, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path file = dir.path() / "overlay.dcm";
    writeOverlayFile(file, k.bitsAllocated, k.bitsStored, k.highBit, k.isSigned);
    const Comparison c = compare("dcmj2pnm", file, dir.path());
    ASSERT_TRUE(c.rendered) << c.note;
    ASSERT_TRUE(c.peerRendered);
    ASSERT_FALSE(c.layoutDiffers);
    EXPECT_LE(c.worst, 1);
    // 16 bits: the default window spans the stored values; 8 bits keep the byte window.
    if (k.bitsAllocated == 16)
      EXPECT_LE(c.windowWidth, (1 << k.bitsStored) - 1);
    else
      EXPECT_EQ(c.windowWidth, 256);
  }
}

}  // namespace
