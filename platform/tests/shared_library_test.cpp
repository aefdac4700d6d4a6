/*
 * Checks SharedLibrary::open and the handles it returns. A failed open reports both the file and
 * the loader's reason, and symbols are found only through a live handle. The library is unloaded
 * when its owner goes unless keepLoaded was called, and test::libraryLoaded tells whether it is
 * currently in the process.
 */
#include "core/shared_library.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace velmora::platform {
namespace {

const char* const kLibrary = VELMORA_COM_TEST_SERVER;

TEST(SharedLibrary, FileThatCannotBeLoadedNamesTheFileAndTheReason) {
  test::TempDir dir;
  test::writeBytes(dir / "libempty.so", "");
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {
      {(dir / "libmissing.so").string(), "No such file"},
      {(dir / "libempty.so").string(), "file too short"},
      {VELMORA_DEPENDENT_LIBRARY, "libvelmora_shared_library_dependency.so"},  // its dependency
      {"", "no library file named"},
  };
  for (const auto& c : cases) {
    Result<SharedLibrary> opened = SharedLibrary::open(c.file);
    ASSERT_FALSE(opened.succeeded()) << c.file;
    EXPECT_NE(opened.reason().find(c.file), std::string::npos) << opened.reason();
    EXPECT_NE(opened.reason().find(c.reason), std::string::npos) << opened.reason();
  }
}

// Symbols are found while it is open; it is closed when it goes unless kept loaded, also after
// a move.
TEST(SharedLibrary, FindsSymbolsAndClosesWhenItGoesUnlessKept) {
  // False must come first: the kept pass leaves the library loaded for good, which would trip the
  // assertion below on any later pass.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "closed");
    ASSERT_FALSE(test::libraryLoaded(kLibrary));
    {
      Result<SharedLibrary> opened = SharedLibrary::open(kLibrary);
      ASSERT_TRUE(opened.succeeded()) << opened.reason();
      SharedLibrary library = std::move(*opened);
      EXPECT_TRUE(library.symbol("DllGetClassObject"));
      EXPECT_FALSE(library.symbol("NoSuchExport"));
      if (keep) library.keepLoaded();
      SharedLibrary moved = std::move(library);
      // The moved-from handle no longer finds anything, while the moved-to one keeps the library
      // open.
      EXPECT_FALSE(library.symbol("DllGetClassObject"));  // NOLINT(bugprone-use-after-move)
      EXPECT_TRUE(moved.function<long()>("DllCanUnloadNow"));
      EXPECT_TRUE(test::libraryLoaded(kLibrary));
    }
    EXPECT_EQ(test::libraryLoaded(kLibrary), keep);
  }
}

}  // namespace
}  // namespace velmora::platform
