// The file types page inside the whole program: its start-up sequence, its
// window and its shutdown, against a copy of the shipped formats file.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "app/Grab.h"
#include "app/shell/ProgramModules.h"
#include "app/types/CheckBoxTreeView.h"
#include "app/types/TypesPage.h"
#include "app/wizard/MainForm.h"
#include "formats/FileTypes.h"
#include "platform/ExitProc.h"
#include "support/ScratchFolder.h"

using app::TCheckBoxTreeView;
using testing_support::ReadTextFile;

namespace {

// The file as it must read after the save: in the sections named, "Search=1"
// turned into "Search=0"; every other byte as it was.
std::string WithSearchCleared(const std::string& file, const std::set<std::string>& sections) {
  std::istringstream in(file);
  std::string out;
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[' && line.back() == ']') section = line.substr(1, line.size() - 2);
    if (sections.count(section) != 0 && line == "Search=1") line = "Search=0";
    out += line;
    if (!in.eof()) out += '\n';
  }
  return out;
}

TEST(TypesPageInTheProgram, UntickingACategorySavesExactlyItsFormatsUnsearchedAtExit) {
  testing_support::ScratchFolder folder;
  testing_support::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
  const std::string formatsFile = folder / "SalvixPro.ini";
  std::filesystem::copy_file(SALVIX_SOURCE_DIR "/data/SalvixPro.ini", formatsFile);
  const std::string before = ReadTextFile(formatsFile);

  // The program's own modules in their order; only the formats file is the
  // copy instead of the one beside the test program.
  std::vector<app::TProgramModule> modules = app::ProgramModules();
  for (app::TProgramModule& module : modules) {
    if (module.Name == "FileTypes") module.Initialize = [formatsFile] { InitFileTypes(formatsFile); };
  }
  app::TModuleSequence program(modules, platform::RunExitProcs);
  program.Startup();
  ASSERT_NE(DataStorage, nullptr);
  ASSERT_GT(DataStorage->Formats.Count(), 0);

  std::set<std::string> cleared;
  {
    app::TMainForm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ButtonNextClick();
    ASSERT_EQ(window.CurrentPage(), app::PageTypes);
    testing_app::GrabWhenAsked(&window, "TypesPage-in-window");
    auto& tree = *window.findChild<TCheckBoxTreeView*>("TypesTreeView");

    // The first category with at least one searched format.
    QTreeWidgetItem* category = nullptr;
    for (int i = 0; i < tree.topLevelItemCount() && category == nullptr; ++i) {
      if (TCheckBoxTreeView::StateIndex(tree.topLevelItem(i)) != TCheckBoxTreeView::Clear) {
        category = tree.topLevelItem(i);
      }
    }
    ASSERT_NE(category, nullptr);
    for (int i = 0; i < category->childCount(); ++i) {
      const auto* format = static_cast<const TFormat*>(TCheckBoxTreeView::Data(category->child(i)));
      if (format->Search) cleared.insert(format->Title);
    }
    ASSERT_FALSE(cleared.empty());

    tree.scrollToItem(category);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.StateBoxRect(category).center());
    ASSERT_EQ(TCheckBoxTreeView::StateIndex(category), TCheckBoxTreeView::Clear);
    QTest::mouseClick(window.findChild<QPushButton*>("ButtonClose"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
  }
  program.Shutdown();
  EXPECT_EQ(DataStorage, nullptr);

  const std::string after = ReadTextFile(formatsFile);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, WithSearchCleared(before, cleared));
}

}  // namespace
