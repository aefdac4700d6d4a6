/*
 * Tests TemplateStore against a database opened with the template schema, where each node has a
 * parent key, a name, findings and diagnosis. Each test adds nodes with add(parent, name,
 * findings, diagnosis), then reads them back through children, hasChildren and texts. Some tests
 * also query the table directly with the sqlite3 tool on the database file, so they check what was
 * written and not just what the store returns.
 */
#include "workstation/core/template_store.h"

#include <gtest/gtest.h>

#include "workstation/tests/rtf_cases.h"
#include "workstation_fixtures.h"

namespace velmora::workstation::test {
namespace {

class TemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed open stops the test here, before any store is built on the handle.
    ASSERT_TRUE(db.open(folder.modDb(), DbAccess::ReadWrite, templateSchemaScript()).succeeded());
  }
  ProgramFolder folder;
  Database db;
};

TEST_F(TemplateStoreTest, TreeOfNodesWithTexts) {
  TemplateStore store(db.handle());
  // Parent key 0 makes a top-level node, so children(0) later lists only this root.
  auto root = store.add(0, "腹部", "", "");
  ASSERT_TRUE(root.succeeded());
  auto liver = store.add(*root, "肝脏", "{肝脏}形态正常", "未见异常");
  auto kidney = store.add(*root, "肾脏", "", "");
  ASSERT_TRUE(liver.succeeded() && kidney.succeeded());
  auto kids = store.children(*root).value();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].name, "肝脏");
  EXPECT_EQ(kids[1].zid, *kidney);
  EXPECT_TRUE(store.hasChildren(*root).value());
  EXPECT_FALSE(store.hasChildren(*liver).value());
  EXPECT_EQ(store.children(0).value().size(), 1u);
  EXPECT_EQ(store.texts(*liver).value()->findings, "{肝脏}形态正常");
  // The child's fid column holds its parent's key.
  EXPECT_EQ(sqlite3(folder.modDb(), "select fid from 常见病变 where 疾病名称='肝脏'"),
            std::to_string(*root));
}

// Template texts another program stored as RTF read as report texts do; plain texts as they are.
TEST_F(TemplateStoreTest, TextsStoredAsRtfReadAsReportTexts) {
  TemplateStore store(db.handle());
  for (const RtfCase& c : producerRtfCases()) {
    // Cases marked not storable are skipped.
    if (!c.storable) continue;
    SCOPED_TRACE(c.what);
    const auto key = store.add(0, "t", QString::fromStdString(c.rtf),
                               "{\\rtf1\\ansi\\ansicpg936 \\'d5\\'fd\\par}");
    ASSERT_TRUE(key.succeeded());
    const auto texts = store.texts(*key).value();
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->findings.toStdString(), c.plain);
    EXPECT_EQ(texts->diagnosis.toStdString(), "正");
  }
  // Braces and the word rtf1 without an RTF header leave the text unconverted.
  const auto plain = store.add(0, "p", " {肝脏}形态正常", "rtf1");
  EXPECT_EQ(store.texts(*plain).value()->findings, " {肝脏}形态正常");
}

TEST_F(TemplateStoreTest, NamesWithQuotesAreStored) {
  TemplateStore store(db.handle());
  auto key = store.add(0, "Crohn's", "a", "b");
  ASSERT_TRUE(key.succeeded());
  ASSERT_TRUE(store.update(*key, "O'Neil's sign", "x'y", "z").succeeded());
  auto texts = store.texts(*key).value();
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->name, "O'Neil's sign");
  EXPECT_EQ(texts->findings, "x'y");
  EXPECT_EQ(sqlite3(folder.modDb(), "select 疾病名称 from 常见病变"), "O'Neil's sign");
  EXPECT_TRUE(store.remove(*key).succeeded());
  const auto gone = store.texts(*key);
  // After remove the lookup still succeeds but holds no texts.
  ASSERT_TRUE(gone.succeeded());
  EXPECT_FALSE(*gone);
}

TEST_F(TemplateStoreTest, FailingInsertChangesNoOtherRow) {
  TemplateStore store(db.handle());
  auto first = store.add(0, "one", "f1", "d1");
  ASSERT_TRUE(first.succeeded());
  // The trigger aborts any insert named 'bad', so add fails inside the database itself.
  QSqlQuery(db.handle())
      .exec(
          "create trigger refuse before insert on 常见病变 when new.疾病名称 = 'bad' "
          "begin select raise(abort, 'refused'); end");
  const Result<qint64> bad = store.add(0, "bad", "f2", "d2");
  EXPECT_FALSE(bad.succeeded());
  EXPECT_FALSE(bad.reason().empty());
  // Only the first row is left, so the refused insert wrote nothing.
  EXPECT_EQ(
      sqlite3(folder.modDb(), "select group_concat(疾病名称 || ':' || 表现, ',') from 常见病变"),
      "one:f1");
  // A key 100 past the only row names no node, so update must fail.
  EXPECT_FALSE(store.update(*first + 100, "ghost", "", "").succeeded());
}

TEST_F(TemplateStoreTest, ChildrenListedTwiceAreTheSame) {
  TemplateStore store(db.handle());
  auto root = store.add(0, "r", "", "");
  ASSERT_TRUE(store.add(*root, "a", "", "").succeeded());
  EXPECT_EQ(store.children(*root).value().size(), 1u);
  EXPECT_EQ(store.children(*root).value().size(), 1u);
}

}  // namespace
}  // namespace velmora::workstation::test
