/*
 * Exercises TSystemParams, the XML-backed settings store, together with the path-splitting helpers
 * it uses. Each test loads a file through the constructor and reads or writes attributes and text
 * by slash-separated paths, which create elements on demand. It then calls Save or SaveAs and
 * checks the resulting bytes with the test-support helpers. Loading must refuse missing and
 * malformed files with a SystemParamsError that names the path, and leave those files as they
 * were. Saving must write a UTF-8 declaration, keep the old file on any failure, follow symbolic
 * links, and cope with very deep nesting and exhausted memory; every case works in its own
 * TempDir.
 */
#include "core/system_params.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/crop_rect.h"
#include "core/utility.h"
#include "video_test_support.h"

namespace velmora::video {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// SplitString keeps an empty piece for each leading, trailing or doubled separator, so "/" gives
// two empty parts, while an empty string gives no parts at all.
TEST(SplitStringTest, PartsAndEmptyEntries) {
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"/config/ImageCut", {"", "config", "ImageCut"}},
      {"config/ImageCut/", {"config", "ImageCut", ""}},
      {"a//b", {"a", "", "b"}},
      {"single", {"single"}},
      {"", {}},
      {"/", {"", ""}},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty list shows that SplitString replaces the list's contents rather
    // than appending to them.
    std::vector<std::string> list = {"stale"};
    SplitString(c.text, '/', list);
    EXPECT_EQ(list, c.parts) << c.text;
  }
  // NextToken returns the text before the first separator and removes that text and the separator
  // from its argument; with no separator left it returns the whole rest and leaves the string
  // empty.
  std::string text = "a/b";
  EXPECT_EQ(NextToken(text, '/'), "a");
  EXPECT_EQ(text, "b");
  EXPECT_EQ(NextToken(text, '/'), "b");
  EXPECT_EQ(text, "");
}

// The message is the full path followed by a fixed phrase, compared exactly, so any change to the
// wording or the separator breaks this test.
TEST(SystemParamsTest, MissingFileNamesThePath) {
  TempDir dir;
  std::string path = dir / "config.xml";
  try {
    TSystemParams params(path);
    FAIL() << "loaded a missing file";
  } catch (const SystemParamsError& e) {
    EXPECT_EQ(std::string(e.what()), path + " 文件没有找到,加载xml失败");
  }
}

TEST(SystemParamsTest, DamagedFileIsRefusedAndKept) {
  // Besides the cases annotated inline, the list covers a truncated document, a second root
  // element and a declaration with no element after it.
  const std::string damagedFiles[] = {
      "<config><ImageCut top=\"5\"><other/></confi",
      "<other/><config><ImageCut top=\"5\"/></config>",  // two root elements
      "<?xml version=\"1.0\"?>",
      // Declarations whose encoding could be read from the wrong place.
      "<?xml cp936encoding=\"ISO-8859-1\"?><config/>",
      "<?xml version='1.0 encoding=\"latin1\"'?><config/>",
      "<?xml encoding=\"UTF-8\" version=\"1.0\"?><config/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"gbk\"?><config/>",
      "<?xml standalone=\"yes\"?><config/>",  // no version: not XML
      // Bytes that are not UTF-8, characters XML does not allow.
      "<config><n v=\"\xE9\"/></config>",
      "\xEF\xBB\xBF<config>\xC0\xAF</config>",
      "<config a=\"&#1;\"/>",
      "<config>&#xD800;</config>",
      "<config>\xEF\xBF\xBE</config>",
  };
  for (const std::string& damaged : damagedFiles) {
    TempDir dir;
    std::string path = dir / "config.xml";
    writeBytes(path, damaged);
    try {
      TSystemParams params(path);
      ADD_FAILURE() << "loaded a damaged file: " << damaged;
    } catch (const SystemParamsError& e) {
      // rfind(x, 0) == 0 is the starts-with idiom: it only looks for a match at position 0, so
      // extra detail may follow the fixed phrase.
      EXPECT_EQ(std::string(e.what()).rfind(path + " 文件格式错误,加载xml失败", 0), 0u) << e.what();
    }
    // Refusing the file must not rewrite, repair or truncate it.
    EXPECT_EQ(readBytes(path), damaged);
  }
}

// Reading a missing attribute returns the caller's default and adds the ImageCut element to the
// in-memory tree, as the check on the document shows, but nothing reaches the disk until a save.
TEST(SystemParamsTest, ReadsGiveDefaultsAndCreateElementsInMemoryOnly) {
  TempDir dir;
  std::string path = dir / "config.xml";
  const std::string original = "<?xml version=\"1.0\"?>\n<config/>\n";
  writeBytes(path, original);
  TSystemParams params(path);
  struct Case {
    const char* attribute;
    int32_t defaultValue;
  };
  // Each attribute is absent, so the value returned is exactly the default passed in, whatever it
  // is.
  for (Case c : {Case{"top", 0}, Case{"left", 0}, Case{"width", 768}, Case{"height", 575}})
    EXPECT_EQ(params.ReadAttrInteger("/config/ImageCut", c.attribute, c.defaultValue),
              c.defaultValue)
        << c.attribute;
  EXPECT_TRUE(params.GetDocument().child("config").child("ImageCut"));
  EXPECT_EQ(readBytes(path), original);
}

// The file declares gb2312 and holds a non-ASCII name in that encoding, plus an extra note
// attribute on ImageCut. After writing a crop rectangle and saving, the declaration must say
// UTF-8, the name must read back as the UTF-8 text below, and the note must survive.
TEST(SystemParamsTest, WriteAndSaveKeepsOtherContentWithUtf8Declaration) {
  TempDir dir;
  std::string path = dir / "config.xml";
  writeBytes(
      path,
      "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><Other name=\"\xC4\xDA\xBE\xB5\"/>"
      "<ImageCut top=\"1\" left=\"2\" width=\"3\" height=\"4\" note=\"keep\"/></config>\n");
  TSystemParams params(path);
  writeCropRect(params, CropRect{50, 100, 640, 480});
  params.Save();
  std::string saved = readBytes(path);
  // Only the start of the output is checked; the rest of its layout is not pinned down here.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << saved;
  TSystemParams reread(path);
  EXPECT_EQ(readCropRect(reread, 0), (CropRect{50, 100, 640, 480}));
  EXPECT_EQ(reread.GetText("/config/Other/@name", ""), "内镜");
  EXPECT_EQ(reread.ReadAttrString("/config/ImageCut", "note", ""), "keep");
}

// Saving keeps the declaration the file came with (its encoding becomes the UTF-8 written) and
// adds none to a file that had none.
TEST(SystemParamsTest, SaveKeepsOrLeavesOutTheDeclaration) {
  struct Case {
    std::string original;
    std::string savedStart;
  };
  // The cases are: no declaration, where a leading newline is dropped and the output starts at the
  // root; a declaration without an encoding, which gains encoding="UTF-8" between version and
  // standalone; and a lower-case utf-8, which is written in upper case. Each saved declaration is
  // followed by a newline.
  const Case cases[] = {
      {"<config/>", "<config>"},
      {"\n<config><ImageCut top=\"1\"/></config>", "<config>"},
      {"<?xml version=\"1.0\"?><config/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>"},
      {"<?xml version=\"1.0\" standalone=\"yes\"?><config/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<config>"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><config/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir / "config.xml";
    writeBytes(path, c.original);
    TSystemParams params(path);
    params.WriteAttrInteger("/config/ImageCut", "width", 640);
    params.Save();
    std::string saved = readBytes(path);
    EXPECT_EQ(saved.rfind(c.savedStart, 0), 0u) << c.original << " saved as " << saved;
    // Reloading checks that the write went through, whichever declaration was produced.
    EXPECT_EQ(TSystemParams(path).ReadAttrInteger("/config/ImageCut", "width", 0), 640)
        << c.original;
  }
  TempDir dir;
  // A default-constructed TSystemParams has no file and no declaration, so SaveAs to a new path
  // must produce a file that starts directly with the root element.
  TSystemParams empty;
  empty.WriteAttrInteger("/config/ImageCut", "top", 5);
  empty.SaveAs(dir / "new.xml");
  EXPECT_EQ(readBytes(dir / "new.xml").rfind("<config>", 0), 0u) << readBytes(dir / "new.xml");
}

// Text is gathered without recursion: a file nested far deeper than the stack allows loads and
// reads.
TEST(SystemParamsTest, GetTextOfDeeplyNestedFile) {
  TempDir dir;
  std::string path = dir / "config.xml";
  constexpr int kDepth = 100000;
  std::string xml = "<config>";
  // "mid" sits in the element at half depth, so the text of /config is "mid", then "deep" from the
  // innermost element, then "tail" from b, in document order.
  for (int i = 0; i < kDepth; ++i) xml += i == kDepth / 2 ? "<a>mid" : "<a>";
  xml += "deep";
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  xml += "<b>tail</b></config>";
  writeBytes(path, xml);
  TSystemParams params(path);
  // GetText on an element joins all the text beneath it in document order.
  EXPECT_EQ(params.GetText("/config", ""), "middeeptail");
  EXPECT_EQ(params.GetText("/config/b", ""), "tail");
  // Taking the first a at each of three levels still leaves both "mid" (level 50,000) and "deep"
  // below, so both are gathered.
  EXPECT_EQ(params.GetText("/config/a/a/a", "none"), "middeep");
  // A missing attribute on an element that does not yet exist still yields the default.
  EXPECT_EQ(params.ReadAttrInteger("/config/ImageCut", "top", 7), 7);
}

// For each path the node is found or created and its parent's name is checked. A second call must
// return the same node, so the element is created at most once. An invalid path must throw a
// SystemParamsError whose message starts with the expected phrase.
TEST(SystemParamsTest, FindOrCreateNodeTable) {
  struct Case {
    std::string document;
    std::string path;
    std::string error;       // expected message start, "" for success
    std::string parentName;  // name of the created element's parent
  };
  // The leading slash is optional, and an empty document gets its root created. An existing root
  // with a different name is refused, since XML allows only one root. Trailing or doubled slashes
  // give an empty name, and spaces and brackets are not accepted in a name, so all of these are
  // refused.
  const Case cases[] = {
      {"<config/>", "/config/ImageCut", "", "config"},
      {"<config><a><b/></a></config>", "/config/a/c", "", "a"},
      {"<config><a/></config>", "config/a/b", "", "a"},
      {"", "/config/ImageCut", "", "config"},
      {"<settings/>", "/config/ImageCut", "已经有一个根元素settings了，不能再加一个不同的根config",
       ""},
      {"<config/>", "/config/ImageCut/", "此名称中不能包含该字符", ""},
      {"<config/>", "/config//ImageCut", "此名称中不能包含该字符", ""},
      {"<config/>", "/config/Image Cut", "此名称中不能包含该字符", ""},
      {"<config/>", "/config/a[1]", "此名称中不能包含该字符", ""},
  };
  for (const Case& c : cases) {
    TSystemParams params;
    // load_string is pugixml's parser; its result is ignored because the table's documents are
    // well formed.
    if (!c.document.empty()) params.GetDocument().load_string(c.document.c_str());
    try {
      pugi::xml_node node = params.FindOrCreateNode(c.path);
      EXPECT_TRUE(c.error.empty()) << c.path << " should fail";
      EXPECT_EQ(std::string(node.parent().name()), c.parentName) << c.path;
      EXPECT_EQ(params.FindOrCreateNode(c.path), node)
          << "a second call finds the same element: " << c.path;
    } catch (const SystemParamsError& e) {
      EXPECT_FALSE(c.error.empty()) << c.path << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

// ReadAttrInteger accepts one optional sign followed by decimal digits across the whole int32
// range, from INT32_MIN up; 2147483648, one past INT32_MAX, is refused. Empty text, whitespace,
// units, decimals, a lone sign and doubled or mixed signs all throw, with the text quoted in the
// message.
TEST(SystemParamsTest, IntegerConversionTable) {
  struct Case {
    std::string text;
    bool valid;
    int32_t value;
  };
  const Case cases[] = {{"640", true, 640},       {"-12", true, -12},
                        {"+7", true, 7},          {"0", true, 0},
                        {"", false, 0},           {"12px", false, 0},
                        {" 5", false, 0},         {"-", false, 0},
                        {"2147483648", false, 0}, {"3.5", false, 0},
                        {"+-5", false, 0},        {"-+5", false, 0},
                        {"++5", false, 0},        {"--5", false, 0},
                        {"+", false, 0},          {"-2147483648", true, INT32_MIN}};
  for (const Case& c : cases) {
    TSystemParams params;
    // The value is stored as a string so that malformed text reaches the integer reader; the
    // default 1 is never returned because the attribute exists.
    params.WriteAttrString("/config/ImageCut", "width", c.text);
    if (c.valid) {
      EXPECT_EQ(params.ReadAttrInteger("/config/ImageCut", "width", 1), c.value) << c.text;
    } else {
      try {
        params.ReadAttrInteger("/config/ImageCut", "width", 1);
        ADD_FAILURE() << c.text << " converted";
      } catch (const SystemParamsError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
      }
    }
  }
}

// A second SetText replaces the first text. GetText on a missing path returns the default and,
// unlike ReadAttrInteger, creates no element.
TEST(SystemParamsTest, SetTextAndGetText) {
  TSystemParams params;
  params.SetText("/config/Name", "first");
  params.SetText("/config/Name", "内镜");
  EXPECT_EQ(params.GetText("/config/Name", "none"), "内镜");
  EXPECT_EQ(params.GetText("/config/Missing", "none"), "none");
  EXPECT_FALSE(params.GetDocument().child("config").child("Missing"));
}

// SaveAs into a folder that does not exist must throw and leave the loaded file unchanged.
TEST(SystemParamsTest, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir / "config.xml";
  writeBytes(path, "<config/>");
  TSystemParams params(path);
  params.WriteAttrInteger("/config/ImageCut", "width", 640);
  EXPECT_THROW(params.SaveAs(dir / "missing-folder/config.xml"), SystemParamsError);
  EXPECT_EQ(readBytes(path), "<config/>");
}

// A config.xml that may not be written (read-only, or another user's) is not replaced through
// its folder: the save is refused, saying why, and the file stays as it was.
TEST(SystemParamsTest, SaveOfAFileThatMayNotBeWrittenIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: this process's
  };
  for (const Case& c : {Case{"read-only", 0444, 0}, Case{"another user's", 0644, 65534}}) {
    SCOPED_TRACE(c.name);
    // Changing a file's owner needs root, so without it the second case skips. GTEST_SKIP ends the
    // whole test, which is why the read-only case comes first in the loop.
    if (c.owner != 0 && ::geteuid() != 0) {
      GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempDir dir;
    const std::string path = dir / "config.xml";
    writeBytes(path, "<config/>");
    TSystemParams params(path);
    params.WriteAttrInteger("/config/ImageCut", "width", 640);
    // The mode is changed after loading, so only the save meets the restriction.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    }
    try {
      params.Save();
      ADD_FAILURE() << "saved";
    } catch (const SystemParamsError& e) {
      // The message names the path twice: once in the outer save context and once in the inner
      // write failure, followed by the system's error text.
      EXPECT_EQ(std::string(e.what()),
                "cannot save " + path + ": cannot write " + path + ": Permission denied");
    }
    EXPECT_EQ(readBytes(path), "<config/>");
    // Exactly one entry in the folder means no temporary or backup file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// A config.xml that is a symbolic link (to a shared file, or one in another folder) is saved
// through the link: the file it points at gets the new settings and the link stays, relative or
// absolute, and no temporary file is left beside either.
TEST(SystemParamsTest, SaveThroughASymbolicLinkUpdatesItsTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir / "shared");
  const std::string target = dir / "shared/settings.xml";
  // The link is tried relative, resolved against the link's own folder, and then absolute; the
  // target is reset to an empty root each time.
  for (const std::string& link : {std::string("shared/settings.xml"), target}) {
    writeBytes(target, "<config/>");
    const std::string path = dir / "config.xml";
    // create_symlink fails if the path already exists, as it does on the second iteration, hence
    // the remove first.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(link, path);
    TSystemParams params(path);
    params.WriteAttrInteger("/config/ImageCut", "width", 640);
    params.Save();
    EXPECT_TRUE(std::filesystem::is_symlink(path)) << link;
    // The link text must be unchanged, so the save may neither replace the link with a regular
    // file nor rewrite the link.
    EXPECT_EQ(std::filesystem::read_symlink(path).string(), link);
    EXPECT_EQ(TSystemParams(target).ReadAttrInteger("/config/ImageCut", "width", 0), 640) << link;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "shared"), {}), 1) << link;
  }
}

// Saving does not blow a deeply nested file up with indentation: 10,000 levels (70 KB) save to
// a file of about the same size, which reads back whole.
TEST(SystemParamsTest, DeepFileSavesToABoundedFile) {
  TempDir dir;
  std::string path = dir / "config.xml";
  constexpr int kDepth = 10000;
  std::string xml = "<?xml version=\"1.0\"?>\n<config>\n  <ImageCut top=\"1\"/>\n";
  for (int i = 0; i < kDepth; ++i) xml += "<a>";
  xml += "deep";
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  xml += "\n</config>\n";
  writeBytes(path, xml);
  TSystemParams params(path);
  writeCropRect(params, CropRect{50, 100, 640, 480});
  params.Save();
  std::string saved = readBytes(path);
  // Indenting two spaces per level would add about 2 × (1 + 2 + … + 10,000), roughly 100 million
  // bytes, for the opening tags alone, so twice the input size is a tight bound.
  EXPECT_LE(saved.size(), 2 * xml.size());
  TSystemParams reread(path);
  EXPECT_EQ(readCropRect(reread, 0), (CropRect{50, 100, 640, 480}));
  EXPECT_EQ(reread.GetText("/config/a", ""), "deep");
  int depth = 0;
  pugi::xml_node node = reread.GetDocument().child("config");
  while (node.child("a")) node = node.child("a"), ++depth;
  EXPECT_EQ(depth, kDepth);
  EXPECT_STREQ(node.child_value(), "deep");
  // A file of ordinary depth keeps its indentation.
  writeBytes(path, "<config><ImageCut top=\"1\"/></config>");
  TSystemParams plain(path);
  plain.Save();
  // At ordinary depth the output uses a two-space indent, a space before "/>" and a final newline,
  // with no declaration because the input had none.
  EXPECT_EQ(readBytes(path), "<config>\n  <ImageCut top=\"1\" />\n</config>\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Address space of the process, in bytes.
rlim_t addressSpaceInUse() {
  // The first field of /proc/self/statm is the total program size in pages; multiplying by the
  // page size gives bytes, the unit RLIMIT_AS uses.
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Takes every block malloc can still hand out, so that any allocation fails; returns them.
struct MemoryHog {
  // Blocks are linked through their own first word, so remembering them needs no further
  // allocation.
  void* chain = nullptr;
  void take() {
    // Starts with 16 MiB blocks and halves the size down to one pointer, taking blocks of each
    // size until malloc returns null, so that even small leftover fragments are consumed.
    for (size_t size = size_t{1} << 24; size >= sizeof(void*); size /= 2)
      while (void* block = std::malloc(size)) {
        *static_cast<void**>(block) = chain;
        chain = block;
      }
  }
  void release() {
    while (chain) {
      void* next = *static_cast<void**>(chain);
      std::free(chain);
      chain = next;
    }
  }
};

// Saves a 5 MB document under address-space limits from none left to plenty: each save either
// writes the whole document or reports failure with the old file kept byte for byte. What went
// wrong, or "".
std::string saveUnderAddressSpaceLimits(const std::string& path) {
  // 100,000 Item elements with non-ASCII values bring the document to about 5 MB.
  std::string original = "<?xml version=\"1.0\"?>\n<config>\n";
  for (int i = 0; i < 100000; ++i)
    original += "<Item name=\"item " + std::to_string(i) + "\" value=\"内镜 " +
                std::to_string(i * 7) + "\"/>";
  original += "<ImageCut top=\"1\" left=\"2\" width=\"3\" height=\"4\"/></config>\n";
  writeBytes(path, original);
  TSystemParams params(path);
  writeCropRect(params, CropRect{50, 100, 640, 480});
  // The bytes of a successful save are produced once with SaveAs before any limit is set, so each
  // later save can be compared byte for byte.
  params.SaveAs(path + ".expected");
  const std::string expected = readBytes(path + ".expected");
  std::ostringstream faults;
  rlimit saved{};
  ::getrlimit(RLIMIT_AS, &saved);
  bool failedWithoutMemory = false, savedWithPlenty = false;
  // Headroom above current use, from nothing up to 512 MiB; the last entry is expected to be
  // enough for the save to succeed.
  const rlim_t room[] = {0,       256 << 10, 1 << 20,  2 << 20,  4 << 20,
                         8 << 20, 16 << 20,  64 << 20, 512 << 20};
  for (rlim_t extra : room) {
    const std::string before = readBytes(path);
    MemoryHog hog;
    rlimit limit = saved;
    // The limit is set relative to current use in each round, because earlier rounds may have
    // grown the heap.
    limit.rlim_cur = addressSpaceInUse() + extra;
    bool threw = false;
    ::setrlimit(RLIMIT_AS, &limit);
    // With no headroom the hog also takes what malloc still holds from freed memory, so the save
    // cannot allocate at all.
    if (extra == 0) hog.take();
    try {
      params.Save();
    } catch (...) {
      threw = true;
    }
    // Memory is returned and the limit restored before readBytes, which itself allocates.
    hog.release();
    ::setrlimit(RLIMIT_AS, &saved);
    const std::string after = readBytes(path);
    if (threw && after != before)
      faults << "a failed save with " << extra << " bytes to spare changed the file\n";
    if (!threw && after != expected)
      faults << "a save with " << extra << " bytes to spare reported success and wrote "
             << after.size() << " of " << expected.size() << " bytes\n";
    if (extra == 0) failedWithoutMemory = threw;
    // Overwritten in every round, so after the loop it reflects only the last, largest headroom.
    savedWithPlenty = !threw;
  }
  if (!failedWithoutMemory) faults << "a save without memory reported success\n";
  if (!savedWithPlenty) faults << "a save with plenty of memory failed\n";
  return faults.str();
}

// When memory runs short the save reports failure and the old file stays; it never reports
// success over a truncated file.
TEST(SystemParamsTest, SaveWithoutMemoryKeepsTheOldFile) {
  // EXPECT_EXIT runs the body in a child process, so lowering RLIMIT_AS and draining malloc cannot
  // affect the rest of the run. _Exit skips destructors and exit handlers, and any faults are
  // printed to stderr for the log.
  TempDir dir;
  EXPECT_EXIT(
      {
        std::string faults = saveUnderAddressSpaceLimits(dir / "config.xml");
        std::fputs(faults.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace velmora::video
