// Every text of the wizard window and the About box reaches 4.5:1 contrast on
// its background, with a light and with a dark palette; the colours are read
// from the palettes the controls paint with.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "WizardFixture.h"
#include "app/ModalAnswer.h"
#include "app/Palettes.h"
#include "app/shell/AboutForm.h"
#include "app/shell/ReadableColour.h"

namespace wizard_test {
namespace {

// Each text control of `window` with its contrast, worst first reported.
std::vector<std::pair<QString, double>> Contrasts(QWidget* window) {
  std::vector<std::pair<QString, double>> seen;
  // The search goes through all levels of children and does not ask whether a control is visible,
  // so labels on wizard pages not shown at the moment are measured too.
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;  // pictures
    // The label is asked for its foreground role because it may draw its text in another role than
    // the usual one. The background is taken to be the window colour.
    const QPalette& colours = label->palette();
    seen.emplace_back(label->objectName(),
                      app::ContrastRatio(colours.color(label->foregroundRole()), colours.color(QPalette::Window)));
  }
  // Edit fields paint Text on Base, not on the window colour, so they need their own pair of
  // roles; the memos below do the same.
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    const QPalette& colours = edit->palette();
    seen.emplace_back(edit->objectName(), app::ContrastRatio(colours.color(QPalette::Text), colours.color(QPalette::Base)));
  }
  for (QPlainTextEdit* memo : window->findChildren<QPlainTextEdit*>()) {
    const QPalette& colours = memo->palette();
    seen.emplace_back(memo->objectName(), app::ContrastRatio(colours.color(QPalette::Text), colours.color(QPalette::Base)));
  }
  return seen;
}

// The palette is held as a function, so it is built in SetUp and not when the table of cases is.
struct PaletteCase {
  const char* name;
  QPalette (*palette)();
};

class WizardContrast : public WizardTest, public testing::WithParamInterface<PaletteCase> {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    previous_ = QApplication::palette();
    QApplication::setPalette(GetParam().palette());
  }
  void TearDown() override {
    // The palette belongs to the whole application. It is put back after the base class has
    // cleaned up, so that later tests start with the one they expect.
    WizardTest::TearDown();
    QApplication::setPalette(previous_);
  }
  QPalette previous_;
};

TEST_P(WizardContrast, EveryTextOfTheWindowAndTheAboutBoxReads) {
  simulated_.AddDrive('C', std::vector<std::uint8_t>(64 * 512, 0));
  std::vector<std::pair<QString, double>> seen = Contrasts(&Window());
  // Has to be set up before ShowAboutBox, which waits for the box to close. The handler measures
  // the box while it is open and then accepts it, which lets the call return.
  testing_app::AnswerNextModal([&seen](QWidget* about) {
    for (const auto& one : Contrasts(about)) seen.push_back(one);
    static_cast<QDialog*>(about)->accept();
  });
  app::ShowAboutBox(&Window());
  // Guards the loop below, which would pass without checking anything if no controls were found.
  // The two names looked for there show that the link and the folder field were among those
  // measured.
  ASSERT_GT(seen.size(), 20u);
  bool sawLink = false, sawFolder = false;
  for (const auto& [name, ratio] : seen) {
    EXPECT_GE(ratio, 4.5) << name.toStdString();
    sawLink = sawLink || name == "LabelWebSite";
    sawFolder = sawFolder || name == "StartEditDestinationFolderView";
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(sawFolder);
  Grab((std::string("contrast-") + GetParam().name).c_str());
}

// The name labels the test case and also ends the name of the grabbed picture, as in
// "contrast-Dark", so each case needs a different one.
INSTANTIATE_TEST_SUITE_P(Palettes, WizardContrast,
                         testing::Values(PaletteCase{"Light", testing_app::LightPalette},
                                         PaletteCase{"Dark", testing_app::DarkPalette}),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wizard_test
