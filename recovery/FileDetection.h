#pragma once
// Signature detection: whether a file of a searched format starts in a sector.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// A sector of a chunk, counted from the chunk's first, for which
// DetectFileStart answers true, and the format it reports there.
struct FileStartHit {
  std::uint32_t Sector;
  int Format;
};
// Tests every sector of `Chunk` (its data, from its first sector) as
// DetectFileStart would, one after the other, and lists the hits in order.
// Reads only what PrepareFormats made, and sets nothing: it may run on another
// thread while the scan goes on, though never beside PrepareFormats.
void FindFileStarts(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector,
                    std::vector<FileStartHit>& Hits);
// The same for sectors First .. End - 1 of the chunk only, appending to Hits.
void FindFileStartsIn(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector, std::uint32_t First,
                      std::uint32_t End, std::vector<FileStartHit>& Hits);
// What DetectFileStart does for a sector FindFileStarts listed: sets the
// outputs and remembers the format for DetectedFileEnd.
void AcceptFileStart(const FileStartHit& Hit, std::string& FilePrefix, std::string& FileExtension);
