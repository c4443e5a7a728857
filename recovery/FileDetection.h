#pragma once
// Signature detection: whether a file of a searched format starts in a sector.

#include <cstdint>
#include <span>
#include <string>

// Sorts the catalogue by Order and prepares (compiles) every format's script.
void PrepareFormats();

// `Data` is the sector's first byte inside the scan buffer; `Buffer` spans the
// bytes that may be tested: from the buffer's first byte up to the end of the
// current chunk's data. Offsets may reach into neighbouring sectors of it.
// Answers true and sets the outputs to the first matching format's FilePrefix
// and FileExtension; on false the outputs keep their values.
bool DetectFileStart(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                     std::string& FilePrefix, std::string& FileExtension,
                     std::span<const std::uint8_t> Buffer);
// The end rule (FileEnd) of the format the last true DetectFileStart reported.
const std::string& DetectedFileEnd();
// Always false; the outputs are never changed.
bool DetectFileEnd(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                   std::string& FilePrefix, std::string& FileExtension,
                   std::span<const std::uint8_t> Buffer);
