#pragma once
// Signature detection: whether a file of a searched format starts in a sector.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recovery/SignatureMatcher.h"

class TDataStorage;

// What a detected start makes of a file: its name's prefix and extension, and
// the end rule (FileEnd) its end finder follows.
struct FileStart {
  std::string FilePrefix;
  std::string FileExtension;
  std::string FileEnd;
  std::string Title;  // the format's, for reports
};

// A sector of a chunk, counted from the chunk's first, at which a searched
// format starts, and that format's number in its PreparedFormats.
struct FileStartHit {
  std::uint32_t Sector;
  int Format;
};

// The searched formats of a catalogue, compiled once for a scan: a snapshot
// that later changes to the catalogue do not reach. Shared read-only, so the
// read-ahead's thread may test sectors with it while the scan goes on.
class PreparedFormats {
 public:
  // Sorts the catalogue by Order and prepares (compiles) every format's
  // script, keeping the searched ones. No catalogue: nothing is searched.
  [[nodiscard]] static std::shared_ptr<const PreparedFormats> Prepare(TDataStorage* storage);

  // `Data` is the sector's first byte inside the scan buffer; `Buffer` spans
  // the bytes that may be tested: from the buffer's first byte up to the end
  // of the current chunk's data. Offsets may reach into neighbouring sectors.
  // Answers the first matching format's start, or null when none starts here
  // (the start lives as long as this catalogue).
  [[nodiscard]] const FileStart* FindStart(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                                           std::span<const std::uint8_t> Buffer) const;
  // Tests sectors First .. End - 1 of `Chunk` (its data, from its first
  // sector) as FindStart would, in order, appending the hits.
  void FindStartsIn(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector, std::uint32_t First,
                    std::uint32_t End, std::vector<FileStartHit>& Hits) const;
  // The start a hit of FindStartsIn stands for.
  [[nodiscard]] const FileStart& StartOf(const FileStartHit& Hit) const;

 private:
  SignatureMatcher matcher_;
  std::vector<FileStart> starts_;  // indexed by the matcher's format number
};

// The free functions below detect with the formats the last PrepareFormats
// compiled from the program's catalogue (DataStorage).

// Sorts the catalogue by Order and prepares (compiles) every format's script.
void PrepareFormats();
// The formats the last PrepareFormats compiled (none before the first).
[[nodiscard]] std::shared_ptr<const PreparedFormats> LastPreparedFormats();

// As PreparedFormats::FindStart: answers true and sets the outputs to the
// first matching format's FilePrefix and FileExtension; on false the outputs
// keep their values.
bool DetectFileStart(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                     std::string& FilePrefix, std::string& FileExtension,
                     std::span<const std::uint8_t> Buffer);
// The end rule (FileEnd) of the format the last true DetectFileStart reported.
const std::string& DetectedFileEnd();
// Always false; the outputs are never changed.
bool DetectFileEnd(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                   std::string& FilePrefix, std::string& FileExtension,
                   std::span<const std::uint8_t> Buffer);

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
