#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/DesktopTitle.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/MainSequence.h"
#include "app/shell/ProgramModules.h"
#include "app/shell/SeenMessageBox.h"

namespace {

using testing::ElementsAre;

class MainSequenceTest : public testing::Test {
 protected:
  // Both values belong to the process and not to a run, so they are cleared here to keep them from
  // reaching later tests.
  void TearDown() override {
    app::SetApplicationHelpFile("");
    QGuiApplication::setApplicationDisplayName({});
  }

  app::TProgramModule Module(const std::string& name) {
    return {name, [this, name] { record.push_back("init " + name); }, [this, name] { record.push_back("final " + name); }};
  }

  std::unique_ptr<QWidget> Window() {
    // Noting the help file on entry shows that its name is set before the window is built.
    record.push_back("window, help file " + app::ApplicationHelpFile());
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("File Salvix Professional v. 1.1");
    // The caller receives ownership. The QPointer turns null when the window is deleted, which
    // lets the exit procedures see that it is gone.
    window_ = window.get();
    return window;
  }

  int Loop() {
    record.push_back(window_ != nullptr && window_->isVisible() ? "loop with the window shown" : "loop, no window");
    if (window_ != nullptr) record.push_back("desktop title " + testing_app::DesktopTitle(window_).toStdString());
    // Neither 0 nor the 1 of a failed start, so a status of 7 can only have come from the loop.
    return 7;
  }

  std::vector<std::string> record;
  QPointer<QWidget> window_;
};

TEST_F(MainSequenceTest, RunsModulesWindowAndLoopInOrder) {
  app::TModuleSequence modules({Module("A"), Module("B")}, [this] {
    record.push_back(window_ == nullptr ? "exit procedures, window gone" : "exit procedures, window alive");
  });
  const int status = app::RunMainSequence(modules, [this] { return Window(); }, [this] { return Loop(); });
  EXPECT_EQ(status, 7);
  EXPECT_THAT(record, ElementsAre("init A", "init B", "window, help file SalvixPro.chm",
                                  "loop with the window shown", "desktop title File Salvix Professional v. 1.1", "exit procedures, window gone", "final B", "final A"));
}

TEST_F(MainSequenceTest, AFailedStartUpIsReportedAndShutsDownWhatWasSetUp) {
  auto failing = Module("B");
  // B fails after A was set up, so A alone is finalised. Neither the window factory nor the loop
  // may run, and their absence from the record proves it.
  failing.Initialize = [] { throw std::runtime_error("Unable to read the formats file"); };
  app::TModuleSequence modules({Module("A"), failing}, [this] { record.push_back("exit procedures"); });
  testing_app::SeenMessageBox seen;
  testing_app::RecordNextMessageBoxAndPressOk(seen);
  const int status = app::RunMainSequence(modules, [this] { return Window(); }, [this] { return Loop(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text, "Unable to read the formats file");
  EXPECT_THAT(record, ElementsAre("init A", "exit procedures", "final A"));
}

}  // namespace
