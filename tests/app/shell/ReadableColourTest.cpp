/*
 * Checks the contrast ratio between two colours against known values, then checks that a text
 * colour is adjusted to reach 4.5 on its background. Both suites share one case type and are
 * driven by colour pairs.
 */
#include <gtest/gtest.h>

#include "app/shell/ReadableColour.h"

namespace {

struct RatioCase {
  const char* text;
  const char* background;
  double ratio;
};

class ContrastRatioOf : public testing::TestWithParam<RatioCase> {};

TEST_P(ContrastRatioOf, TwoColoursIsTheKnownValue) {
  EXPECT_NEAR(app::ContrastRatio(QColor(GetParam().text), QColor(GetParam().background)), GetParam().ratio, 0.05);
  // The ratio must not depend on which colour is the text, so each pair is also measured the other
  // way round.
  EXPECT_NEAR(app::ContrastRatio(QColor(GetParam().background), QColor(GetParam().text)), GetParam().ratio, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContrastRatioOf,
                         testing::Values(RatioCase{"#000000", "#ffffff", 21.0}, RatioCase{"#777777", "#777777", 1.0},
                                         RatioCase{"#0000ff", "#ffffff", 8.59}, RatioCase{"#0000ff", "#353535", 1.43},
                                         RatioCase{"#808080", "#efefef", 3.4}));

class ReadableOnBackground : public testing::TestWithParam<RatioCase> {};

// Colours that read stay as they are; others move just far enough.
TEST_P(ReadableOnBackground, ReachesTheRatioAndKeepsAColourThatAlreadyReads) {
  const QColor text(GetParam().text);
  const QColor background(GetParam().background);
  const QColor readable = app::ReadableOn(text, background);
  EXPECT_GE(app::ContrastRatio(readable, background), 4.5);
  // The starting contrast picks the branch. Grey #808080 on #efefef starts at about 3.4 and has to
  // move, while blue #0000ff on the same background is already above 4.5 and must come back
  // unchanged.
  if (app::ContrastRatio(text, background) >= 4.5) {
    EXPECT_EQ(readable, text);
  } else {
    // The upper limit catches a jump to an extreme. Black on #efefef would give about 18, far more
    // than the text needs.
    EXPECT_LT(app::ContrastRatio(readable, background), 6.0) << "moved further than needed";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadableOnBackground,
                         testing::Values(RatioCase{"#0000ff", "#efefef", 0}, RatioCase{"#0000ff", "#353535", 0},
                                         RatioCase{"#808080", "#efefef", 0}, RatioCase{"#808080", "#2b2b2b", 0},
                                         RatioCase{"#777777", "#777777", 0}));

}  // namespace
