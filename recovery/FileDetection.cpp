#include "recovery/FileDetection.h"

#include <vector>

#include "formats/FileTypes.h"
#include "recovery/SignatureMatcher.h"

namespace {

// What the last preparation compiled. The catalogue cannot change during a
// scan, so the answers equal walking the live scripts at every sector.
struct PreparedCatalogue {
  SignatureMatcher Matcher;
  struct Outputs {
    std::string FilePrefix;
    std::string FileExtension;
    std::string FileEnd;
  };
  std::vector<Outputs> Formats;  // indexed by the matcher's format number
  std::size_t LastDetected = 0;
};

PreparedCatalogue& Prepared() {
  static PreparedCatalogue prepared;
  return prepared;
}

}  // namespace

void PrepareFormats() {
  PreparedCatalogue& prepared = Prepared();
  prepared.Matcher.Clear();
  prepared.Formats.clear();
  if (DataStorage == nullptr) {
    prepared.Matcher.Finish();
    return;
  }
  TFormatsList& formats = DataStorage->Formats;
  formats.SortByOrder();
  for (int i = 0; i < formats.Count(); ++i) formats[i]->Prepare();

  for (int i = 0; i < formats.Count(); ++i) {
    const TFormat& format = *formats[i];
    if (!format.Search) continue;
    std::vector<CompiledLine> lines;
    lines.reserve(static_cast<std::size_t>(format.SignatureCount));
    for (std::int32_t n = 0; n < format.SignatureCount; ++n) {
      lines.push_back(CompileSignatureLine(format.GetSignatureItems(n)));
    }
    const int number = static_cast<int>(prepared.Formats.size());
    prepared.Formats.push_back({format.FilePrefix, format.FileExtension, format.FileEnd});
    prepared.Matcher.AddFormat(number, lines);
  }
  prepared.Matcher.Finish();
}

namespace {

// The scan tests sectors in order: fetching the signature bytes of a sector a
// few ahead now lets them arrive from memory while this one is tested.
MatchAnswer FindInOrder(const SignatureMatcher& matcher, const std::uint8_t* data, std::uint32_t bytesPerSector,
                        std::span<const std::uint8_t> buffer) {
  constexpr std::size_t kSectorsAhead = 4;
  matcher.Prefetch(data, kSectorsAhead * bytesPerSector, buffer);
  return matcher.Find(data, buffer);
}

}  // namespace

bool DetectFileStart(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                     std::string& FilePrefix, std::string& FileExtension,
                     std::span<const std::uint8_t> Buffer) {
  const MatchAnswer answer = FindInOrder(Prepared().Matcher, Data, BytesPerSector, Buffer);
  if (answer.Kind != MatchKind::Start) return false;
  AcceptFileStart({0, answer.Format}, FilePrefix, FileExtension);
  return true;
}

void FindFileStarts(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector,
                    std::vector<FileStartHit>& Hits) {
  Hits.clear();
  if (BytesPerSector == 0) return;
  const std::size_t sectors = Chunk.size() / BytesPerSector;
  FindFileStartsIn(Chunk, BytesPerSector, 0, static_cast<std::uint32_t>(sectors), Hits);
}

void FindFileStartsIn(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector, std::uint32_t First,
                      std::uint32_t End, std::vector<FileStartHit>& Hits) {
  const SignatureMatcher& matcher = Prepared().Matcher;
  for (std::uint32_t k = First; k < End; ++k) {
    const MatchAnswer answer = FindInOrder(matcher, Chunk.data() + std::size_t{k} * BytesPerSector, BytesPerSector, Chunk);
    if (answer.Kind == MatchKind::Start) Hits.push_back({k, answer.Format});
  }
}

void AcceptFileStart(const FileStartHit& Hit, std::string& FilePrefix, std::string& FileExtension) {
  PreparedCatalogue& prepared = Prepared();
  prepared.LastDetected = static_cast<std::size_t>(Hit.Format);
  const auto& outputs = prepared.Formats[prepared.LastDetected];
  FilePrefix = outputs.FilePrefix;
  FileExtension = outputs.FileExtension;
}

const std::string& DetectedFileEnd() {
  static const std::string none;
  const PreparedCatalogue& prepared = Prepared();
  return prepared.LastDetected < prepared.Formats.size() ? prepared.Formats[prepared.LastDetected].FileEnd : none;
}

bool DetectFileEnd(const std::uint8_t* /*Data*/, std::uint32_t /*BytesPerSector*/,
                   std::string& /*FilePrefix*/, std::string& /*FileExtension*/,
                   std::span<const std::uint8_t> /*Buffer*/) {
  return false;
}
