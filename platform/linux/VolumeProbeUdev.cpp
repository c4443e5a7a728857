/*
 * Builds a VolumeIdentity from the text record udev keeps for one block device, without opening
 * the device itself. Lines of the form E:KEY=value are picked out for type, UUID and label. The
 * label is settled after the last line, because its two forms may come in either order.
 */
#include <cctype>
#include <fstream>
#include <string>

#include "platform/linux/VolumeProbe.h"

namespace platform::probe {
namespace {

// udev writes bytes outside the safe set of a label as \xHH.
std::string Unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Four characters make one byte: "MY\x20DISK" becomes "MY DISK". Anything that only resembles
    // an escape is copied unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      plain += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

}  // namespace

std::optional<VolumeIdentity> UdevVolumeIdentity(unsigned major, unsigned minor, const std::string& udevDataRoot) {
  std::ifstream record(udevDataRoot + "/b" + std::to_string(major) + ":" + std::to_string(minor));
  if (!record) return std::nullopt;
  VolumeIdentity identity;
  std::string safeLabel;
  std::string encodedLabel;
  for (std::string line; std::getline(record, line);) {
    const auto value = [&](const char* key) {
      // The "=" belongs to the prefix, so ID_FS_LABEL does not match a line for ID_FS_LABEL_ENC.
      const std::string prefix = std::string("E:") + key + "=";
      return line.rfind(prefix, 0) == 0 ? std::optional<std::string>(line.substr(prefix.size())) : std::nullopt;
    };
    if (const auto type = value("ID_FS_TYPE")) identity.fileSystem = *type;
    if (const auto uuid = value("ID_FS_UUID")) identity.serial = VolumeSerialFromUuid(*uuid);
    if (const auto label = value("ID_FS_LABEL")) safeLabel = *label;
    if (const auto label = value("ID_FS_LABEL_ENC")) encodedLabel = Unescaped(*label);
  }
  identity.label = encodedLabel.empty() ? safeLabel : encodedLabel;
  return identity;
}

}  // namespace platform::probe
