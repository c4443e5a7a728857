/*
 * Compares the whole text that ReadFailureHint returns for an errno value, a block-device flag and
 * a root flag with a table of expected strings, so rewording a message means changing its row here
 * too.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/SourceAccess.h"

namespace {

// `hint` is the full expected text with its leading "; ", and is empty where the error number gets
// no advice.
struct HintCase {
  const char* name;
  int error;
  bool blockDevice;
  bool root;
  const char* hint;
};

class ReadFailureHintFor : public testing::TestWithParam<HintCase> {};

// The hint is true for the user who reads it: root is never told to run as root.
TEST_P(ReadFailureHintFor, SaysWhatActuallyFailed) {
  EXPECT_EQ(platform::ReadFailureHint(GetParam().error, GetParam().blockDevice, GetParam().root), GetParam().hint);
}

// EACCES alone does not decide the text: without root the device and image rows differ, while for
// root an image gets the same text as EPERM on a device. Row names become test names, so they must
// be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureHintFor,
    testing::Values(
        HintCase{"DeviceNeedsPermission", EACCES, true, false,
                 "; reading a block device needs read permission: run as root or as a member of its group"},
        HintCase{"ImageNeedsPermission", EACCES, false, false, "; the image file needs read permission for this user"},
        HintCase{"RootRefusedADevice", EPERM, true, true,
                 "; the system refuses even root here (a container or a security policy keeps it from this process)"},
        HintCase{"RootRefusedAnImage", EACCES, false, true,
                 "; the system refuses even root here (a container or a security policy keeps it from this process)"},
        HintCase{"Busy", EBUSY, true, true, "; the device is busy: another program holds it open for itself"},
        HintCase{"NoMedium", ENOMEDIUM, true, false, "; there is no medium in the drive"},
        HintCase{"InputOutputError", EIO, true, false,
                 "; the device answers with an input/output error: it may be failing or disconnected"},
        HintCase{"OtherErrorsAddNothing", ENXIO, true, false, ""}),
    [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

}  // namespace
