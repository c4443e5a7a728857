// The page and the dialog as a person sees them: whole texts, nothing covered.
#include <gmock/gmock.h>

#include <QPlainTextEdit>

#include "app/Grab.h"
#include "app/TextFit.h"
#include "app/types/FormatPropForm.h"
#include "app/types/TypesPageFixture.h"

using types_testing::TypesPageTest;

namespace {

// Both checks use EXPECT rather than ASSERT, so a window with a clipped text still gets its
// overlap check, and one run reports both lists.
void ExpectReadable(const QWidget* window) {
  const auto problems = testing_app::TextsThatDoNotFit(window);
  EXPECT_THAT(problems, testing::IsEmpty()) << testing_app::Describe(problems).toStdString();
  const auto overlaps = testing_app::OverlappingControls(window);
  EXPECT_THAT(overlaps, testing::IsEmpty()) << testing_app::Describe(overlaps).toStdString();
}

TEST_F(TypesPageTest, EveryTextFitsAndNothingOverlapsInEitherLayout) {
  Open({{"Pictures", "PNG", true, "Portable Network Graphics", "png"},
        {"Pictures", "A format with a very long title indeed", false, "and a long description as well"},
        {"Archives", "ZIP", false, "", "zip"}});
  ExpectReadable(page_.get());
  testing_app::GrabWhenAsked(page_.get(), "TypesPage");
  // Ticking narrows the tree and brings the three buttons out from under it, so the fit and
  // overlap checks have to be repeated for this second layout.
  TickShowAdvanced();
  ExpectReadable(page_.get());
  testing_app::GrabWhenAsked(page_.get(), "TypesPage-advanced");
}

TEST(FormatPropFormLook, EveryTextFitsAndNothingOverlapsWhateverTheScriptSays) {
  app::TFormatPropForm form;
  form.show();
  for (const char* script : {"", "0=#1", "0=#1\n1=#2, 2=#3",
                             "0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1,1=2",
                             "0=#1\n\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1\n0=#1",
                             "0=#1, 1=#a number that is far too long to be read by anyone at all"}) {
    // One form serves the whole list: each script replaces the one before, so the form also has to
    // recover from a long or unreadable script when a shorter one follows.
    form.MemoRecoverySequence->setPlainText(script);
    // Stands inside the loop so that a failure names the script being shown.
    SCOPED_TRACE(script);
    ExpectReadable(&form);
  }
  // Set after the loop and not checked: this text only gives the picture something to show, with a
  // value, zz, that is not a number.
  form.MemoRecoverySequence->setPlainText("0=#80, 1=#zz\n0=#$89,1=#$50");
  testing_app::GrabWhenAsked(&form, "FormatPropForm");
}

}  // namespace
