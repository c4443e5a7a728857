#pragma once
// The maker's addresses and notice, fixed at build time (CMake cache variables).

#include <string>

namespace app::branding {

std::string WebHost();         // shown by the web labels
std::string WebAddress();      // opened by the web labels
std::string FeedbackAddress(); // the web site's /feedback.html
std::string SupportEmail();
std::string Copyright();

}  // namespace app::branding
