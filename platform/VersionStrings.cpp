#include "platform/VersionStrings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/Utils.h"

// SALVIX_FILE_VERSION and SALVIX_PRODUCT_VERSION come from the build (the
// project version and the product version), so every program agrees.

std::string ProductName;
std::string ProductVersion;
std::string FileDescription;
std::string FileVersion;
std::string BuildNumber;

namespace {

// Block layout: marker, translation name and its zero, payload length (4 bytes,
// little-endian), payload of key, zero, value, zero pairs, FNV-1a of the payload.
constexpr std::string_view kMarker = "\x01SalvixVersionInfo\x02";
constexpr std::string_view kTranslation = "040904E4";
constexpr std::size_t kMaxPayload = 64 * 1024;

constexpr std::string_view kEntries[][2] = {
    {"ProductName", "File Salvix Professional"},
    {"ProductVersion", SALVIX_PRODUCT_VERSION},
    {"FileDescription", "Professional file archive recovery tool"},
    {"FileVersion", SALVIX_FILE_VERSION},
    {"InternalName", "SalvixPro"},
    {"OriginalFilename", SALVIX_ORIGINAL_FILENAME},
};

constexpr std::size_t PayloadSize() {
  std::size_t size = 0;
  for (const auto& entry : kEntries) size += entry[0].size() + 1 + entry[1].size() + 1;
  return size;
}

constexpr std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

constexpr std::size_t kHeaderSize = kMarker.size() + kTranslation.size() + 1 + 4;
constexpr std::size_t kBlockSize = kHeaderSize + PayloadSize() + 4;

constexpr void PutUint32(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetUint32(std::string_view in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

constexpr std::array<char, kBlockSize> BuildBlock() {
  std::array<char, kBlockSize> block{};
  std::size_t at = 0;
  for (const char c : kMarker) block[at++] = c;
  for (const char c : kTranslation) block[at++] = c;
  block[at++] = '\0';
  PutUint32(&block[at], static_cast<std::uint32_t>(PayloadSize()));
  at += 4;
  const std::size_t payloadStart = at;
  for (const auto& entry : kEntries) {
    for (const char c : entry[0]) block[at++] = c;
    block[at++] = '\0';
    for (const char c : entry[1]) block[at++] = c;
    block[at++] = '\0';
  }
  PutUint32(&block[at], Fnv1a(std::string_view(&block[payloadStart], PayloadSize())));
  return block;
}

// The block of the executable. The marker appears nowhere else in the program's
// code or data (debugging data may hold a second copy of the whole block).
[[gnu::used]] constexpr std::array<char, kBlockSize> kVersionBlock = BuildBlock();

std::string_view BlockView() { return {kVersionBlock.data(), kVersionBlock.size()}; }
std::string_view MarkerOfBlock() { return BlockView().substr(0, kMarker.size()); }

// Parses the block that starts at `block` (which may run past its end); nullopt
// when it is cut short, damaged or of another translation.
std::optional<version_detail::TStringTable> ParseBlock(std::string_view block) {
  if (block.size() < kHeaderSize) return std::nullopt;
  std::string_view rest = block.substr(kMarker.size());
  const auto nameEnd = rest.find('\0');
  if (nameEnd == std::string_view::npos || rest.substr(0, nameEnd) != kTranslation) return std::nullopt;
  rest.remove_prefix(nameEnd + 1);
  const std::uint32_t length = GetUint32(rest);
  rest.remove_prefix(4);
  if (length > kMaxPayload || rest.size() < std::size_t{length} + 4) return std::nullopt;
  const std::string_view payload = rest.substr(0, length);
  if (GetUint32(rest.substr(length)) != Fnv1a(payload)) return std::nullopt;

  version_detail::TStringTable table;
  std::string_view entries = payload;
  while (!entries.empty()) {
    const auto keyEnd = entries.find('\0');
    if (keyEnd == std::string_view::npos) return std::nullopt;
    const auto valueEnd = entries.find('\0', keyEnd + 1);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    table[std::string(entries.substr(0, keyEnd))] =
        std::string(entries.substr(keyEnd + 1, valueEnd - keyEnd - 1));
    entries.remove_prefix(valueEnd + 1);
  }
  return table;
}

std::string Lookup(const version_detail::TStringTable& table, const std::string& key) {
  const auto found = table.find(key);
  return found == table.end() ? std::string() : found->second;
}

void SetStrings(const version_detail::TStringTable& table) {
  ProductName = Lookup(table, "ProductName");
  ProductVersion = Lookup(table, "ProductVersion");
  FileDescription = Lookup(table, "FileDescription");
  FileVersion = Lookup(table, "FileVersion");
  BuildNumber = version_detail::BuildNumberOf(FileVersion);
}

}  // namespace

namespace version_detail {

std::optional<TStringTable> ReadStringTable(const std::string& executablePath) {
  if (executablePath.empty()) return std::nullopt;
  std::ifstream file(executablePath, std::ios::binary);
  if (!file) return std::nullopt;

  // Reads in pieces; a piece keeps the tail of the one before so a block that
  // straddles two pieces is still found whole.
  constexpr std::size_t kPiece = 1 << 20;
  const std::size_t keep = kHeaderSize + kMaxPayload + 4;
  const std::string_view marker = MarkerOfBlock();
  std::string window;
  std::vector<char> piece(kPiece);
  bool atEnd = false;
  while (!atEnd) {
    file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    atEnd = got < piece.size();
    window.append(piece.data(), got);
    const std::size_t found = std::string_view(window).find(marker);
    // The first block decides; later copies (debugging data) are not looked at.
    if (found != std::string_view::npos && (atEnd || window.size() - found >= keep)) {
      return ParseBlock(std::string_view(window).substr(found));
    }
    // Keeps the waiting block, or enough for a marker cut by the piece's end.
    const std::size_t tail = marker.size() - 1;
    window.erase(0, found != std::string_view::npos ? found
                                                    : window.size() - std::min(window.size(), tail));
  }
  return std::nullopt;
}

TStringTable BuiltInStringTable() { return ParseBlock(BlockView()).value_or(TStringTable{}); }

std::string BlockBytes() { return std::string(BlockView()); }

std::string BuildNumberOf(const std::string& fileVersion) {
  const int third = NthPos(fileVersion, ".", 3);
  return fileVersion.substr(static_cast<std::size_t>(third));
}

}  // namespace version_detail

void ReadVersionStringsFrom(const std::string& executablePath) {
  ReleaseVersionStrings();
  if (const auto table = version_detail::ReadStringTable(executablePath)) SetStrings(*table);
}

std::string VersionLine() { return ProductVersion + " (Build: " + BuildNumber + ")"; }

void ReadVersionStrings() { ReadVersionStringsFrom(GetProgramPath()); }

void ReleaseVersionStrings() {
  ProductName.clear();
  ProductVersion.clear();
  FileDescription.clear();
  FileVersion.clear();
  BuildNumber.clear();
}
