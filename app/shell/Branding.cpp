/*
 * Hands out the build's address and notice macros as strings; only the feedback address is put
 * together here.
 */
#include "app/shell/Branding.h"

namespace app::branding {

std::string WebHost() { return SALVIX_WEB_HOST; }
std::string WebAddress() { return SALVIX_WEB_ADDRESS; }

std::string FeedbackAddress() {
  std::string address = WebAddress();
  // Adds the slash only where it is missing, so the join does not double it.
  if (address.empty() || address.back() != '/') address += '/';
  return address + "feedback.html";
}

std::string SupportEmail() { return SALVIX_SUPPORT_EMAIL; }
std::string Copyright() { return SALVIX_COPYRIGHT; }

}  // namespace app::branding
