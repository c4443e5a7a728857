/*
 * Loads records from small tables into a format list, sorts it, and joins the titles into one
 * string to compare with the expected order. Those strings also fix where records with equal order
 * numbers land, so a stable sort would fail here. Separate tests cover removal from the list and
 * the values of a new record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/FileTypes.h"

namespace {

struct Named {
  std::string title;
  int order;
};

void Fill(TFormatsList& list, const std::vector<Named>& formats) {
  for (const Named& n : formats) {
    auto format = std::make_unique<TFormat>();
    format->Title = n.title;
    format->Order = n.order;
    list.Add(std::move(format));
  }
}

std::string Titles(const TFormatsList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += list[i]->Title;
  return out;
}

struct SortCase {
  const char* name;
  std::vector<Named> formats;
  // One string per sort of the same list, each sort starting from the last one's result: two equal
  // records give BA, then AB, then BA.
  std::vector<std::string> afterEachSort;
};

// Keeps test listings readable.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class FormatsListSort : public testing::TestWithParam<SortCase> {};

TEST_P(FormatsListSort, LeavesTheQuicksortsOrder) {
  TFormatsList list;
  Fill(list, GetParam().formats);
  for (const std::string& expected : GetParam().afterEachSort) {
    list.SortByOrder();
    EXPECT_EQ(Titles(list), expected);
  }
}

// The Negative case spans the whole int range, where comparing by subtraction could overflow:
// INT_MIN, -1, 0 and INT_MAX put the titles in the order BDAC.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatsListSort,
    testing::Values(
        SortCase{"Empty", {}, {""}}, SortCase{"One", {{"A", 3}}, {"A"}},
        SortCase{"TwoEqualSwapAtEachSort", {{"A", 5}, {"B", 5}}, {"BA", "AB", "BA"}},
        SortCase{"ThreeWithTie", {{"A", 10}, {"B", 5}, {"C", 5}}, {"CBA"}},
        SortCase{"FourEqual", {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}}, {"CDAB"}},
        SortCase{"Ascending", {{"A", 1}, {"B", 2}, {"C", 3}}, {"ABC"}},
        SortCase{"Descending", {{"C", 3}, {"B", 2}, {"A", 1}}, {"ABC"}},
        SortCase{"Negative", {{"A", 0}, {"B", -2147483647 - 1}, {"C", 2147483647}, {"D", -1}},
                 {"BDAC"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(FormatsListSort, SortsManyRecordsByAscendingOrder) {
  TFormatsList list;
  std::vector<Named> many;
  // 7919 leaves 1 when divided by 37, so the orders run from 0 to 36 over and over, which gives 13
  // or 14 records for each value.
  for (int i = 0; i < 500; ++i) many.push_back({std::to_string(i), (i * 7919) % 37});
  Fill(list, many);
  list.SortByOrder();
  ASSERT_EQ(list.Count(), 500);
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(list[i - 1]->Order, list[i]->Order);
}

TEST(FormatsList, RemoveHandsTheRecordToTheCaller) {
  TFormatsList list;
  Fill(list, {{"A", 1}, {"B", 2}});
  TFormat* b = list[1];
  // The returned pointer keeps the record alive, so b still points to a real object when the
  // second Remove finds it unlisted and returns null.
  std::unique_ptr<TFormat> owned = list.Remove(b);
  EXPECT_EQ(owned.get(), b);
  EXPECT_EQ(Titles(list), "A");
  EXPECT_EQ(list.Remove(b), nullptr);
}

TEST(FormatsList, NewRecordHasTheConstructedValues) {
  const TFormat f;
  EXPECT_EQ(f.Category, "Miscelaneous");
  EXPECT_EQ(f.Title, "Untitled");
  EXPECT_EQ(f.Order, 0);
  EXPECT_EQ(f.FileExtension, "UNKNOWN");
  EXPECT_EQ(f.TypeDescription, "");
  EXPECT_EQ(f.FilePrefix, "file");
  EXPECT_FALSE(f.Search);
  EXPECT_EQ(f.ScanBytes, "");
  EXPECT_FALSE(f.Prepared);
  EXPECT_EQ(f.SignatureCount, 0);
}

}  // namespace
