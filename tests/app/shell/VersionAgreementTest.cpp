/*
 * Checks that the version strings read from the wizard's binary and the output of the command-line
 * program name the same product, version and build. The strings are read into shared state first,
 * compared, and released after each test.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <string>

#include "platform/VersionStrings.h"

namespace {

class VersionAgreement : public testing::Test {
 protected:
  void TearDown() override { ReleaseVersionStrings(); }
};

TEST_F(VersionAgreement, TheWizardCarriesTheShippedVersionStrings) {
  ReadVersionStringsFrom(SALVIX_BIN_DIR "/SalvixPro");
  EXPECT_EQ(ProductName, "File Salvix Professional");
  EXPECT_EQ(FileDescription, "Professional file archive recovery tool");
  EXPECT_EQ(FileVersion, "1.3.0.59");
  EXPECT_EQ(VersionLine(), "1.1 (Build: 59)");
}

TEST_F(VersionAgreement, SalvixRecoverReportsTheSameVersionAsTheWizard) {
  ReadVersionStringsFrom(SALVIX_BIN_DIR "/SalvixPro");
  const std::string wizard = ProductName + " " + VersionLine();
  QProcess recover;
  recover.start(SALVIX_BIN_DIR "/salvix-recover", {"--version"});
  // Waits at most ten seconds; the exit code and output are complete only once the process has
  // finished.
  ASSERT_TRUE(recover.waitForFinished(10000));
  EXPECT_EQ(recover.exitCode(), 0);
  EXPECT_EQ(recover.readAllStandardOutput().toStdString(),
            "salvix-recover (File Salvix Professional) 1.1 (Build: 59), file version 1.3.0.59\n");
  // Pins the wizard's text to the same literals as the output above, which is how the two programs
  // are compared.
  EXPECT_EQ(wizard, "File Salvix Professional 1.1 (Build: 59)");
}

}  // namespace
