#pragma once
// The wizard window over a machine of the test's choice: the simulated one or
// Linux with its drive letters mapped to images, the modules set up against
// a scratch folder, and helpers to find controls and click them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Grab.h"
#include "app/wizard/MainForm.h"
#include "drives/IORoutines.h"
#include "e2e/CardImage.h"
#include "formats/FileTypes.h"
#include "platform/Kernel.h"
#include "platform/VersionStrings.h"
#include "platform/linux/LinuxKernel.h"
#include "platform/simulated/SimulatedKernel.h"
#include "settings/settings.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace wizard_test {

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr) previousConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    simulated_.SetNT();
  }

  void TearDown() override {
    window_.reset();
    if (modulesUp_) {
      if (DataStorage) DataStorage->Modified = false;
      FinalizeFileTypes();
      FinalizeIORoutines();
      platform::SetCurrentKernel(previousKernel_);
      ReleaseVersionStrings();
    }
    if (previousConfig_) {
      ::setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

  // Sets the modules up over `kernel` (the simulated one by default), with the
  // small test catalogue and the target folder in the scratch folder.
  void StartModules(platform::Kernel* kernel = nullptr) {
    ReadVersionStrings();
    previousKernel_ = platform::SetCurrentKernel(kernel != nullptr ? kernel : &simulated_);
    InitIORoutines();
    InitSettings();
    e2e::WriteTestCatalogue(scratch_ / "formats.ini");
    InitFileTypes((scratch_ / "formats.ini").string());
    RecoveryTargetFolder = OutFolder();
    modulesUp_ = true;
  }

  // Sets the modules up over Linux with the image `card` as drive E: and no
  // other drive (an empty sysfs).
  void StartModulesOverImage(const std::filesystem::path& card) {
    std::filesystem::create_directories(scratch_ / "sys" / "class" / "block");
    testing_support::WriteTextFile(scratch_ / "config" / "drives.conf", "E: " + card.string() + "\n");
    platform::LinuxKernel::Options options;
    options.sysfsRoot = (scratch_ / "sys").string();
    options.configFolder = (scratch_ / "config").string();
    linuxKernel_ = std::make_unique<platform::LinuxKernel>(options);
    StartModules(linuxKernel_.get());
  }
  // Creates the window (modules first) and shows it, as the program does.
  app::TMainForm& Window() {
    if (!modulesUp_) StartModules();
    if (!window_) {
      window_ = std::make_unique<app::TMainForm>();
      window_->show();
    }
    return *window_;
  }

  template <typename Control>
  Control* Find(const char* name) {
    auto* control = Window().findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QString LabelText(const char* name) { return Find<QLabel>(name)->text(); }
  QTreeWidget* DriveList() { return Find<QTreeWidget>("StartListViewDrives"); }

  void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
  void ClickRow(int row) {
    QTreeWidget* list = DriveList();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void ClickBelowRows() {
    QTreeWidget* list = DriveList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 3));
  }
  // Enabled state of Back, Next and Close as "BNC" with "-" for a disabled one.
  std::string WizardButtons() {
    std::string shown;
    shown += Button("ButtonBack")->isEnabled() ? 'B' : '-';
    shown += Button("ButtonNext")->isEnabled() ? 'N' : '-';
    shown += Button("ButtonClose")->isEnabled() ? 'C' : '-';
    return shown;
  }

  std::string OutFolder() const { return (scratch_ / "out").string(); }

  // Saves a picture of the window for a person to look at (SALVIX_GRAB_DIR).
  void Grab(const char* name) { testing_app::GrabWhenAsked(&Window(), QString("wizard-") + name); }

  testing_support::ScratchFolder scratchFolder_;
  const std::filesystem::path& scratch_ = scratchFolder_.path();
  platform::SimulatedKernel simulated_;

 private:
  std::unique_ptr<platform::LinuxKernel> linuxKernel_;
  platform::Kernel* previousKernel_ = nullptr;
  std::optional<std::string> previousConfig_;
  bool modulesUp_ = false;
  std::unique_ptr<app::TMainForm> window_;
};

}  // namespace wizard_test
