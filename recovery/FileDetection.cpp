/*
 * Compiles the searched formats of a catalogue into one signature matcher and tests sectors with
 * it. Each searched format gets a number that is both what the matcher answers and its index in
 * starts_, which leads from a match back to the prefix, extension and end rule. The free functions
 * work on one shared set, replaced by PrepareFormats, and remember the start last reported for
 * DetectedFileEnd. FindFileStarts leaves that memory alone; AcceptFileStart sets it once the scan
 * takes a hit.
 */
#include "recovery/FileDetection.h"

#include <vector>

#include "formats/FileTypes.h"

std::shared_ptr<const PreparedFormats> PreparedFormats::Prepare(TDataStorage* storage) {
  auto prepared = std::make_shared<PreparedFormats>();
  if (storage == nullptr) {
    // Finished even without formats, because the empty set is searched like any other until the
    // first PrepareFormats.
    prepared->matcher_.Finish();
    return prepared;
  }
  TFormatsList& formats = storage->Formats;
  formats.SortByOrder();
  // All formats are prepared, searched or not, before the next loop reads their signature items.
  for (int i = 0; i < formats.Count(); ++i) formats[i]->Prepare();

  for (int i = 0; i < formats.Count(); ++i) {
    const TFormat& format = *formats[i];
    if (!format.Search) continue;
    std::vector<CompiledLine> lines;
    lines.reserve(static_cast<std::size_t>(format.SignatureCount));
    for (std::int32_t n = 0; n < format.SignatureCount; ++n) {
      lines.push_back(CompileSignatureLine(format.GetSignatureItems(n)));
    }
    // Counts searched formats only: if the first and third are searched and the second is not, the
    // third gets number 1. Taking the size before the push makes it the new entry's index.
    const int number = static_cast<int>(prepared->starts_.size());
    prepared->starts_.push_back({format.FilePrefix, format.FileExtension, format.FileEnd, format.Title});
    prepared->matcher_.AddFormat(number, lines);
  }
  prepared->matcher_.Finish();
  return prepared;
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

const FileStart* PreparedFormats::FindStart(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                                            std::span<const std::uint8_t> Buffer) const {
  const MatchAnswer answer = FindInOrder(matcher_, Data, BytesPerSector, Buffer);
  if (answer.Kind != MatchKind::Start) return nullptr;
  // Points into starts_, which does not change after Prepare, so it holds as long as the set does.
  return &starts_[static_cast<std::size_t>(answer.Format)];
}

void PreparedFormats::FindStartsIn(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector,
                                   std::uint32_t First, std::uint32_t End, std::vector<FileStartHit>& Hits) const {
  for (std::uint32_t k = First; k < End; ++k) {
    // The whole chunk is the buffer, so a signature may reach outside First .. End - 1. Widening k
    // first keeps the offset from wrapping at 32 bits: sector 8,388,608 of 512 bytes lies at 4
    // GiB, which would become 0.
    const MatchAnswer answer =
        FindInOrder(matcher_, Chunk.data() + std::size_t{k} * BytesPerSector, BytesPerSector, Chunk);
    if (answer.Kind == MatchKind::Start) Hits.push_back({k, answer.Format});
  }
}

// The hit must come from this same set, as its number means nothing in another.
const FileStart& PreparedFormats::StartOf(const FileStartHit& Hit) const {
  return starts_[static_cast<std::size_t>(Hit.Format)];
}

namespace {

// What the last PrepareFormats compiled, and the start last reported.
struct LastPrepared {
  // Starts as an empty set, so Formats is not null even before PrepareFormats.
  std::shared_ptr<const PreparedFormats> Formats = PreparedFormats::Prepare(nullptr);
  const FileStart* LastDetected = nullptr;
};

LastPrepared& Last() {
  static LastPrepared last;
  return last;
}

}  // namespace

void PrepareFormats() {
  Last().Formats = PreparedFormats::Prepare(DataStorage);
  // The old start lies in the set just replaced, which may be gone by now.
  Last().LastDetected = nullptr;
}

// The caller's copy keeps the set alive even if PrepareFormats replaces it meanwhile.
std::shared_ptr<const PreparedFormats> LastPreparedFormats() { return Last().Formats; }

namespace {

void Report(const FileStart& start, std::string& FilePrefix, std::string& FileExtension) {
  // Kept as a pointer, which is sound because Formats holds the set it lies in.
  Last().LastDetected = &start;
  FilePrefix = start.FilePrefix;
  FileExtension = start.FileExtension;
}

}  // namespace

bool DetectFileStart(const std::uint8_t* Data, std::uint32_t BytesPerSector,
                     std::string& FilePrefix, std::string& FileExtension,
                     std::span<const std::uint8_t> Buffer) {
  const FileStart* start = Last().Formats->FindStart(Data, BytesPerSector, Buffer);
  // A miss leaves LastDetected alone, so DetectedFileEnd goes on answering for the earlier start.
  if (start == nullptr) return false;
  Report(*start, FilePrefix, FileExtension);
  return true;
}

void FindFileStarts(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector,
                    std::vector<FileStartHit>& Hits) {
  Hits.clear();
  if (BytesPerSector == 0) return;
  // Rounds down: 1,300 bytes in sectors of 512 give 2 sectors, and no start is looked for at the
  // remaining 276 bytes.
  const std::size_t sectors = Chunk.size() / BytesPerSector;
  FindFileStartsIn(Chunk, BytesPerSector, 0, static_cast<std::uint32_t>(sectors), Hits);
}

void FindFileStartsIn(std::span<const std::uint8_t> Chunk, std::uint32_t BytesPerSector, std::uint32_t First,
                      std::uint32_t End, std::vector<FileStartHit>& Hits) {
  Last().Formats->FindStartsIn(Chunk, BytesPerSector, First, End, Hits);
}

void AcceptFileStart(const FileStartHit& Hit, std::string& FilePrefix, std::string& FileExtension) {
  // Needs a hit found since the last PrepareFormats, because its number is looked up in the
  // current set.
  Report(Last().Formats->StartOf(Hit), FilePrefix, FileExtension);
}

const std::string& DetectedFileEnd() {
  // Static, so the reference returned when nothing has been detected stays valid.
  static const std::string none;
  const FileStart* last = Last().LastDetected;
  return last != nullptr ? last->FileEnd : none;
}

bool DetectFileEnd(const std::uint8_t* /*Data*/, std::uint32_t /*BytesPerSector*/,
                   std::string& /*FilePrefix*/, std::string& /*FileExtension*/,
                   std::span<const std::uint8_t> /*Buffer*/) {
  return false;
}
