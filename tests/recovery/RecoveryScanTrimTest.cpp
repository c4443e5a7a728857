// The scan with files cut where their format ends (RecoveryTrimFiles): real
// samples on a card between random bytes come back byte-exact, files stay
// whole across signatures inside them, and with the option off everything
// is carved as before.

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <random>

#include "FileEndSamples.h"
#include "recovery/ends/DecoderThreads.h"
#include "recovery/ends/FileEndFinders.h"
#include "RecoveryScanTestSupport.h"
#include "formats/CatalogueFixtures.h"

namespace scantest {
namespace {

using recovery::ScanOutcome;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t Crc32(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A ZIP archive of stored members, as the ZIP family writes them.
Bytes StoredZip(const std::vector<std::pair<std::string, Bytes>>& members) {
  Bytes zip, directory;
  for (const auto& [name, data] : members) {
    const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
    for (Bytes* record : {&zip, &directory}) {
      const bool central = record == &directory;
      Put32(*record, central ? 0x02014B50 : 0x04034B50);
      if (central) Put16(*record, 20);
      Put16(*record, 20);
      Put16(*record, 0);
      Put16(*record, 0);  // stored
      Put32(*record, 0);  // time and date
      Put32(*record, Crc32(data));
      Put32(*record, static_cast<std::uint32_t>(data.size()));
      Put32(*record, static_cast<std::uint32_t>(data.size()));
      Put16(*record, static_cast<std::uint32_t>(name.size()));
      Put16(*record, 0);
      if (central) {
        Put16(*record, 0);
        Put16(*record, 0);
        Put16(*record, 0);
        Put32(*record, 0);
        Put32(*record, offset);
      }
      Append(*record, Text(name));
    }
    Append(zip, data);
  }
  const std::uint32_t directoryAt = static_cast<std::uint32_t>(zip.size());
  Append(zip, directory);
  Put32(zip, 0x06054B50);
  Put32(zip, 0);
  Put16(zip, static_cast<std::uint32_t>(members.size()));
  Put16(zip, static_cast<std::uint32_t>(members.size()));
  Put32(zip, static_cast<std::uint32_t>(directory.size()));
  Put32(zip, directoryAt);
  Put16(zip, 0);
  return zip;
}

class RecoveryScanTrimTest : public RecoveryScanTest {
 protected:
  void SetUp() override {
    RecoveryScanTest::SetUp();
    // The shipped catalogue, every format searched.
    InitFileTypes(catalogue_fixtures::ShippedCatalogue().string());
    for (int i = 0; i < DataStorage->Formats.Count(); ++i) DataStorage->Formats[i]->Search = true;
    RecoverySectorsToRead = 5000;
    RecoveryTrimFiles = true;
  }
  void TearDown() override {
    RecoveryTrimFiles = false;
    RecoveryScanTest::TearDown();
  }

  Bytes Noise(std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random_());
    return bytes;
  }

  // Lays `file` on the card at the next sector boundary, its last sector
  // filled up with noise; answers its first sector.
  std::uint32_t Lay(const Bytes& file) {
    const std::uint32_t sector = static_cast<std::uint32_t>(card_.size() / kSector);
    Append(card_, file);
    Append(card_, Noise((kSector - card_.size() % kSector) % kSector));
    return sector;
  }
  void LayNoise(std::uint32_t sectors) { Append(card_, Noise(sectors * kSector)); }
  // Many gzip files one after another, small and large, some with noise
  // between: each is closed at the next start while its decoder works on.
  std::vector<Bytes> LayGzipFiles() {
    std::vector<Bytes> laid;
    LayNoise(1);
    for (int i = 0; i < 120; ++i) {
      laid.push_back(fileends::GzipOfWords(random_, i % 10 == 0 ? 60'000 : 20 + random_() % 3'000, i % 7 == 3 ? 2 : 1));
      Lay(laid.back());
      if (i % 5 == 0) LayNoise(1 + i % 3);
    }
    return laid;
  }

  void Insert() {
    drive_ = card_;
    kernel_.AddDrive('E', drive_, kSector);
  }

  // The recovered file whose name ends with `suffix` (a file number and extension).
  Bytes Recovered(const std::string& suffix) const {
    for (const std::string& name : RecoveredNames()) {
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return ReadFile(name);
      }
    }
    return {};
  }

  std::mt19937 random_{12};
  Bytes card_;
};

TEST_F(RecoveryScanTrimTest, EverySampleWithARuleComesBackByteExactBetweenNoise) {
  std::vector<std::pair<std::string, Bytes>> laid;
  LayNoise(3);
  for (const auto& sample : fileends::SamplesWithRules()) {
    const Bytes bytes = fileends::ReadSample(sample.file);
    ASSERT_FALSE(bytes.empty()) << sample.file;
    Lay(bytes);
    laid.emplace_back(sample.file, bytes);
    LayNoise(1 + random_() % 3);
  }
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);

  std::vector<Bytes> recovered;
  for (const std::string& name : RecoveredNames()) recovered.push_back(ReadFile(name));
  for (const auto& [file, bytes] : laid) {
    EXPECT_NE(std::find(recovered.begin(), recovered.end(), bytes), recovered.end()) << file << " is not byte-exact";
  }
  EXPECT_EQ(recovered.size(), laid.size());
  EXPECT_EQ(state_.FilesFound, static_cast<std::int32_t>(laid.size()));
}

TEST_F(RecoveryScanTrimTest, ManyGzipFilesClosedWhileStillDecodedAreCutExactlyWhereTheyEnd) {
  // Closed at the next start while their decoder works on, each file is
  // cut on the decoding thread: every one must come back byte-exact.
  files_.truncatesOnAnyThread = true;
  const std::vector<Bytes> laid = LayGzipFiles();
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  std::vector<Bytes> recovered;
  for (const std::string& name : RecoveredNames()) recovered.push_back(ReadFile(name));
  ASSERT_EQ(recovered.size(), laid.size());
  for (std::size_t i = 0; i < laid.size(); ++i) {
    EXPECT_NE(std::find(recovered.begin(), recovered.end(), laid[i]), recovered.end()) << "gzip file " << i;
  }
  const auto here = std::count(files_.truncatedOn.begin(), files_.truncatedOn.end(), std::this_thread::get_id());
  EXPECT_GT(files_.truncatedOn.size() - static_cast<std::size_t>(here), laid.size() / 2);
}

// Holds every decoding thread in its decoder until opened.
class HeldDecoders {
 public:
  HeldDecoders() {
    recovery::ends::DecoderThreads& threads = recovery::ends::DecoderThreads::Shared();
    for (std::size_t i = 0; i < threads.MostThreads(); ++i) {
      held_.push_back(recovery::ends::InBackground(std::make_unique<Held>(*this), threads));
      const Bytes batch(128 * 1024);
      (void)held_.back()->Feed(batch);
    }
  }
  ~HeldDecoders() { Open(); }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  class Held final : public recovery::FileEndFinder {
   public:
    explicit Held(HeldDecoders& owner) : owner_(owner) {}
    recovery::EndAnswer Feed(std::span<const std::uint8_t>) override {
      std::unique_lock lock(owner_.mutex_);
      owner_.opened_.wait(lock, [this] { return owner_.open_; });
      return recovery::UnknownAt(0);
    }

   private:
    HeldDecoders& owner_;
  };
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::vector<std::unique_ptr<recovery::FileEndFinder>> held_;
};

TEST_F(RecoveryScanTrimTest, UnderALowLimitOnOpenFilesTheFilesClosedWhileDecodedStayWithinIt) {
  // Each file closed while its decoder works stays open until its end is
  // known: with every decoding thread held a while, never so many wait
  // that the next file cannot be created.
  const std::vector<Bytes> laid = LayGzipFiles();
  Insert();
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(64, before.rlim_max);
  ScanOutcome outcome = ScanOutcome::FatalError;
  {
    HeldDecoders held;
    std::thread opener([&held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      held.Open();
    });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    outcome = RunScan();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    opener.join();
  }
  EXPECT_EQ(outcome, ScanOutcome::Finished);
  for (const std::string& line : observer_.log) EXPECT_EQ(line.find("Cannot"), std::string::npos) << line;
  std::vector<Bytes> recovered;
  for (const std::string& name : RecoveredNames()) recovered.push_back(ReadFile(name));
  ASSERT_EQ(recovered.size(), laid.size());
  for (std::size_t i = 0; i < laid.size(); ++i) {
    EXPECT_NE(std::find(recovered.begin(), recovered.end(), laid[i]), recovered.end()) << "gzip file " << i;
  }
}

TEST_F(RecoveryScanTrimTest, WithTheOptionOffTheSameCardIsCarvedAsBefore) {
  RecoveryTrimFiles = false;
  std::vector<std::uint32_t> starts;
  for (const auto& sample : fileends::SamplesWithRules()) {
    LayNoise(1);
    starts.push_back(Lay(fileends::ReadSample(sample.file)));
  }
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  // Whole sectors from each start to the next detected one: joined in the
  // order they were begun, they are the card from the first start on.
  Bytes joined;
  for (const std::string& line : observer_.log) {
    const std::string begun = "Recovering file: ";
    if (line.rfind(begun, 0) != 0) continue;
    const Bytes file = ReadFile(line.substr(begun.size(), line.size() - begun.size() - 3));
    EXPECT_EQ(file.size() % kSector, 0u) << line;
    Append(joined, file);
  }
  EXPECT_EQ(joined, DriveSectors(starts.front(), static_cast<std::uint32_t>(drive_.size() / kSector) - starts.front()));
}

TEST_F(RecoveryScanTrimTest, SmallChunksCutFilesAcrossChunkEndsAllTheSame) {
  RecoverySectorsToRead = 3;
  std::vector<Bytes> laid;
  for (const auto& sample : fileends::SamplesWithRules()) {
    if (sample.file == "disc.iso") continue;  // its signature lies 64 sectors in: never in a chunk of 3
    laid.push_back(fileends::ReadSample(sample.file));
    LayNoise(1);
    Lay(laid.back());
  }
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  std::vector<Bytes> recovered;
  for (const std::string& name : RecoveredNames()) recovered.push_back(ReadFile(name));
  for (const Bytes& bytes : laid) {
    EXPECT_NE(std::find(recovered.begin(), recovered.end(), bytes), recovered.end())
        << bytes.size() << " bytes; " << observer_.log[observer_.log.size() - 3] << observer_.log[observer_.log.size() - 2];
  }
}

struct InnerCase {
  std::string name;
  std::function<Bytes()> make;
  std::string extension;
  std::uint32_t innerSector;  // where the other format's signature lies
};

// Files holding another format's signature at a sector boundary, where the
// plain scan would cut them in two.
std::vector<InnerCase> InnerCases() {
  return {
      {"ZipMemberHeaderOnASectorBoundary",
       [] {
         // 30 + 5 + 477: the second member's header starts at byte 512.
         return StoredZip({{"a.txt", Bytes(477, 'a')}, {"b.bin", Bytes(700, 0x5A)}, {"c.txt", Text("end")}});
       },
       ".zip", 1},
      {"DocxWithAStoredJpegOnASectorBoundary",
       [] {
         // The picture's data starts at 30 + 19 + 923 + 30 + 22 = 1024.
         Bytes types = Text("<?xml version=\"1.0\"?><Types/>");
         types.resize(923, ' ');
         return StoredZip({{"[Content_Types].xml", types},
                           {"word/media/image1.jpeg", fileends::ReadSample("plain.jpg")},
                           {"word/document.xml", Text("<w:document/>")}});
       },
       ".docx", 2},
      {"JpegWithItsExifThumbnailOnASectorBoundary",
       [] {
         // SOI, APP1 "Exif" whose 500 bytes of filler put the thumbnail at
         // 512, then the rest of a JPEG after its SOI.
         const Bytes thumbnail = fileends::ReadSample("jfif.jpg");
         const Bytes main = fileends::ReadSample("plain.jpg");
         Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
         const std::size_t length = 2 + 6 + 500 + thumbnail.size();
         jpeg.push_back(static_cast<std::uint8_t>(length >> 8));
         jpeg.push_back(static_cast<std::uint8_t>(length));
         Append(jpeg, Bytes{'E', 'x', 'i', 'f', 0, 0});
         Append(jpeg, Bytes(500, 0));
         Append(jpeg, thumbnail);
         jpeg.insert(jpeg.end(), main.begin() + 2, main.end());
         return jpeg;
       },
       ".jpg", 1},
      {"XcfWithAPngSignatureAmongATilesLiteralBytes",
       [] {
         // The background's first tile (3174 to 15476) holds literal bytes
         // from 7276 to 11008: any bytes may stand there. Only the tile's
         // RLE, checked to its end, vouches for them.
         Bytes xcf = fileends::ReadSample("layers.xcf");
         const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         std::copy(signature.begin(), signature.end(), xcf.begin() + 16 * kSector);
         return xcf;
       },
       ".xcf", 16},
  };
}

class InnerSignature : public RecoveryScanTrimTest, public ::testing::WithParamInterface<InnerCase> {};

TEST_P(InnerSignature, KeepsTheFileWholeAndExactWithTheOptionOn) {
  const Bytes file = GetParam().make();
  LayNoise(2);
  Lay(file);
  LayNoise(2);
  const Bytes png = fileends::ReadSample("image.png");
  Lay(png);
  LayNoise(1);
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(Recovered("1" + GetParam().extension), file);
  // The start inside keeps its number: the PNG is numbered as without the option.
  EXPECT_EQ(Recovered("3.png"), png);
  EXPECT_EQ(state_.FilesFound, 2);
  EXPECT_EQ(RecoveredNames().size(), 2u);
}

TEST_P(InnerSignature, IsCutInTwoWithTheOptionOff) {
  RecoveryTrimFiles = false;
  LayNoise(2);
  const std::uint32_t first = Lay(GetParam().make());
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(state_.FilesFound, 2);
  EXPECT_EQ(Recovered("1" + GetParam().extension), DriveSectors(first, GetParam().innerSector));
}

INSTANTIATE_TEST_SUITE_P(Cases, InnerSignature, ::testing::ValuesIn(InnerCases()),
                         [](const auto& info) { return info.param.name; });

// A JPEG whose entropy-coded data runs over several sectors.
Bytes LongJpeg(std::mt19937& random) {
  const Bytes plain = fileends::ReadSample("plain.jpg");
  Bytes jpeg(plain.begin(), plain.end() - 2);  // without EOI
  for (int k = 0; k < 2000; ++k) {
    const std::uint8_t byte = static_cast<std::uint8_t>(random());
    jpeg.push_back(byte);
    if (byte == 0xFF) jpeg.push_back(0x00);  // stuffed, as entropy-coded data has it
  }
  Append(jpeg, Bytes{0xFF, 0xD9});
  return jpeg;
}

TEST_F(RecoveryScanTrimTest, AFileCutShortByTheNextStartComesBackWholeToThatStart) {
  LayNoise(1);
  const Bytes jpeg = LongJpeg(random_);
  const std::uint32_t first = Lay(jpeg);
  ASSERT_GE(jpeg.size(), 3 * kSector);
  // A PNG written over the JPEG's third sector: the JPEG ends there as before.
  const Bytes png = fileends::ReadSample("image.png");
  std::copy(png.begin(), png.end(), card_.begin() + (first + 2) * kSector);
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(Recovered("1.jpg"), DriveSectors(first, 2)) << ::testing::PrintToString(RecoveredNames());
  EXPECT_EQ(Recovered("2.png"), png);
}

TEST_F(RecoveryScanTrimTest, AFileWhoseWriteFailedIsLeftAsWrittenAndNeverGrownToItsEnd) {
  // A PDF is cut back to its end marker when it closes: after a failed write
  // that cut must not grow the file to the PDF's length with zeros.
  Lay(fileends::ReadSample("document.pdf"));
  LayNoise(3);
  Lay(fileends::ReadSample("image.png"));
  Insert();
  files_.failingWrites = {1};

  EXPECT_EQ(RunScan(), ScanOutcome::FatalError);
  EXPECT_EQ(Recovered("1.pdf"), Bytes{});
  EXPECT_THAT(observer_.log, ::testing::Contains(::testing::HasSubstr("1.pdf! Reason: No space left on device.")));
}

TEST_F(RecoveryScanTrimTest, AFormatWithoutARuleRunsToTheNextStart) {
  const Bytes flac = fileends::ReadSample("audio.flac");
  const std::uint32_t first = Lay(flac);
  LayNoise(2);
  const std::uint32_t next = Lay(fileends::ReadSample("image.png"));
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(Recovered("1.flac"), DriveSectors(first, next - first));
}

TEST_F(RecoveryScanTrimTest, APdfIsCutBackToItsLastEndMarkerWhenTheNextFileStarts) {
  const Bytes pdf = fileends::ReadSample("document.pdf");
  Lay(pdf);
  LayNoise(3);
  Lay(fileends::ReadSample("image.png"));
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(Recovered("1.pdf"), pdf);
  EXPECT_EQ(state_.FilesFound, 2);
}

// MPEG-1 layer III frames of 128 kbit/s at 48 kHz: 384 bytes each, so every
// fourth frame starts on a sector boundary.
Bytes Mp3Frames(int count) {
  Bytes frames;
  for (int k = 0; k < count; ++k) {
    Append(frames, Bytes{0xFF, 0xFB, 0x94, 0x64});
    frames.resize(frames.size() + 380, static_cast<std::uint8_t>(k));
  }
  return frames;
}

TEST_F(RecoveryScanTrimTest, AnMp3WithoutTagsIsFoundAndNoMp3IsCutAtItsFrames) {
  // A tagged MP3 whose frames start at byte 512, one without any tag.
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 3, 0x76};  // a tag of 502 bytes
  tagged.resize(512, 0);
  Append(tagged, Mp3Frames(100));
  const Bytes untagged = Mp3Frames(60);
  LayNoise(1);
  Lay(tagged);
  LayNoise(2);
  Lay(untagged);
  LayNoise(2);
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(Recovered("1.mp3"), tagged);
  std::vector<Bytes> recovered;
  for (const std::string& name : RecoveredNames()) recovered.push_back(ReadFile(name));
  EXPECT_THAT(recovered, ::testing::UnorderedElementsAre(tagged, untagged));
  EXPECT_EQ(state_.FilesFound, 2);

  // The same card with the option off: every frame on a sector boundary
  // starts a file of its own.
  RecoveryTrimFiles = false;
  std::filesystem::remove_all(OutFolder());
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_GT(state_.FilesFound, 20);
}

TEST_F(RecoveryScanTrimTest, ALogLinePerFileBegunAndNoneForStartsInsideFiles) {
  LayNoise(1);
  Lay(InnerCases()[0].make());
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_THAT(observer_.log, ::testing::ElementsAre("Recovery started. Current disk E:\\", "Recovering file: zip1.zip...",
                                                    "Recovery finished."));
}

// Lines of plain text, as live text files between deleted pieces hold:
// text is what a length field read from the wrong place is made of.
Bytes TextSectors(std::uint32_t sectors) {
  const std::string line = "The quick brown fox jumps over the lazy dog; notes, lists and letters.\n";
  Bytes text;
  while (text.size() < sectors * kSector) Append(text, Text(line));
  text.resize(sectors * kSector);
  return text;
}

void PutBe32(Bytes& bytes, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// A PNG whose one IDAT chunk (with a right CRC) spans several sectors.
Bytes LongPng(std::mt19937& random) {
  const Bytes small = fileends::ReadSample("image.png");
  Bytes png(small.begin(), small.begin() + 33);  // signature and IHDR
  Bytes idat = Text("IDAT");
  for (int k = 0; k < 3000; ++k) idat.push_back(static_cast<std::uint8_t>(random()));
  Bytes length(4);
  PutBe32(length, 0, static_cast<std::uint32_t>(idat.size() - 4));
  Append(png, length);
  Append(png, idat);
  Bytes crc(4);
  PutBe32(crc, 0, Crc32(idat));
  Append(png, crc);
  Append(png, Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
  return png;
}

// A card where the first piece of a deleted file announces more than lies
// there: text and other whole files follow it.
class SplitFile;
struct SplitCase {
  std::string name;
  // Lays the card; answers the originals that lie whole on it.
  std::function<std::vector<Bytes>(SplitFile&)> lay;
};

class SplitFile : public RecoveryScanTrimTest, public ::testing::WithParamInterface<SplitCase> {
 public:
  using RecoveryScanTrimTest::Lay;
  using RecoveryScanTrimTest::LayNoise;
  void LayText(std::uint32_t sectors) { scantest::Append(card_, TextSectors(sectors)); }
  std::mt19937& Random() { return random_; }

  std::map<std::string, Bytes> Scan(bool trim) {
    RecoveryTrimFiles = trim;
    std::filesystem::remove_all(OutFolder());
    observer_.log.clear();
    EXPECT_EQ(RunScan(), ScanOutcome::Finished);
    std::map<std::string, Bytes> files;
    for (const std::string& name : RecoveredNames()) files[name] = ReadFile(name);
    return files;
  }
};

std::vector<SplitCase> SplitCases() {
  return {
      {"WavWhoseDataRunsOverLaterFiles",
       [](SplitFile& card) {
         // The header says 40 sectors of sound; one lies here, then text, a
         // JPEG, more text and a PNG.
         Bytes wav = fileends::ReadSample("audio.wav");
         wav.resize(kSector);
         wav[4] = 0x40, wav[5] = 0x50, wav[6] = 0, wav[7] = 0;  // RIFF size 0x5040
         EXPECT_EQ(std::string(wav.begin() + 0x46, wav.begin() + 0x4A), "data");
         wav[0x4A] = 0xFA, wav[0x4B] = 0x4F, wav[0x4C] = 0, wav[0x4D] = 0;  // to the form's end
         card.Lay(wav);
         card.LayText(3);
         const Bytes jpeg = fileends::ReadSample("plain.jpg");
         card.Lay(jpeg);
         card.LayText(2);
         const Bytes png = fileends::ReadSample("image.png");
         card.Lay(png);
         card.LayText(40);
         return std::vector<Bytes>{jpeg, png};
       }},
      {"PngWhoseChunkRunsIntoText",
       [](SplitFile& card) {
         Bytes png = LongPng(card.Random());
         png.resize(kSector);  // only its first piece is here
         card.Lay(png);
         card.LayText(2);
         const Bytes jpeg = fileends::ReadSample("exif.jpg");
         card.Lay(jpeg);
         card.LayText(2);
         return std::vector<Bytes>{jpeg};
       }},
      {"XcfWhoseLayerRunsIntoText",
       [](SplitFile& card) {
         // The first piece holds the header and the first layer's name and
         // properties up to byte 512; text follows where the rest was.
         Bytes xcf = fileends::ReadSample("layers.xcf");
         xcf.resize(kSector);
         card.Lay(xcf);
         card.LayText(3);
         const Bytes jpeg = fileends::ReadSample("plain.jpg");
         card.Lay(jpeg);
         card.LayText(60);
         return std::vector<Bytes>{jpeg};
       }},
      {"Mp4WhoseMediaBoxCoversAWholeAvi",
       [](SplitFile& card) {
         // ftyp, then an mdat box that says 60 sectors; the AVI lies within.
         Bytes mp4 = fileends::ReadSample("video.mp4");
         mp4.resize(0x2C);
         PutBe32(mp4, 0x24, 60 * kSector);
         card.Lay(mp4);
         card.LayText(1);
         const Bytes avi = fileends::ReadSample("video.avi");
         card.Lay(avi);
         card.LayText(70);
         return std::vector<Bytes>{avi};
       }},
  };
}

TEST_P(SplitFile, EveryFileOfThePlainScanComesBackAndWholeOnesExactly) {
  LayNoise(1);
  const std::vector<Bytes> whole = GetParam().lay(*this);
  Insert();
  const std::map<std::string, Bytes> plain = Scan(false);
  const std::vector<std::string> plainLog = observer_.log;
  const std::map<std::string, Bytes> trimmed = Scan(true);

  // Nothing here lies inside another file: the same files by the same
  // names, each the plain one or its beginning, and the same log.
  ASSERT_EQ(trimmed.size(), plain.size());
  for (const auto& [name, bytes] : trimmed) {
    ASSERT_TRUE(plain.count(name)) << name;
    const Bytes& full = plain.at(name);
    EXPECT_LE(bytes.size(), full.size()) << name;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), full.begin())) << name << " is not a beginning of the plain file";
  }
  EXPECT_EQ(observer_.log, plainLog);
  for (const Bytes& original : whole) {
    EXPECT_TRUE(std::any_of(trimmed.begin(), trimmed.end(), [&](const auto& file) { return file.second == original; }))
        << original.size() << "-byte original is not back byte-exact";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFile, ::testing::ValuesIn(SplitCases()),
                         [](const auto& info) { return info.param.name; });

// A multi-picture JPEG: an APP2 "MPF" index names a second picture stored
// after the first one's EOI.
Bytes MultiPictureJpeg() {
  const Bytes first = fileends::ReadSample("plain.jpg");
  const Bytes second = fileends::ReadSample("jfif.jpg");
  // "MPF\0", a little-endian TIFF header, one IFD entry (MP Entry, 32 bytes
  // at 26), no next IFD, then the two 16-byte entries.
  Bytes index = Text("MPF");
  index.push_back(0);
  Append(index, Bytes{'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x02, 0xB0, 7, 0});
  Put32(index, 32);
  Put32(index, 26);
  Put32(index, 0);
  const std::size_t segment = 2 + index.size() + 32;
  const std::uint32_t secondAt = static_cast<std::uint32_t>(2 + 2 + segment + first.size() - 2);
  for (const auto& [size, offset] : {std::pair<std::uint32_t, std::uint32_t>{secondAt, 0},
                                     {static_cast<std::uint32_t>(second.size()), secondAt - 10}}) {
    Put32(index, 0);
    Put32(index, size);
    Put32(index, offset);
    Put32(index, 0);
  }
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE2, static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
  Append(jpeg, index);
  jpeg.insert(jpeg.end(), first.begin() + 2, first.end());
  Append(jpeg, second);
  return jpeg;
}

TEST_F(RecoveryScanTrimTest, AMultiPictureJpegKeepsThePicturesAfterItsFirstEnd) {
  const Bytes jpeg = MultiPictureJpeg();
  LayNoise(1);
  Lay(jpeg);
  LayNoise(2);
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(Recovered("1.jpg"), jpeg);
  EXPECT_EQ(state_.FilesFound, 1);
}

TEST_F(RecoveryScanTrimTest, AProvisionalFileProvedInsideIsRemovedAndLogsNothing) {
  // A docx whose stored picture starts at byte 1024 and runs over several
  // sectors: only its length vouches for it until the next member's header.
  Bytes types = Text("<?xml version=\"1.0\"?><Types/>");
  types.resize(923, ' ');
  const Bytes docx = StoredZip(
      {{"[Content_Types].xml", types}, {"word/media/image1.jpeg", LongJpeg(random_)}, {"word/document.xml", Text("<w:document/>")}});
  LayNoise(1);
  Lay(docx);
  LayNoise(1);
  const Bytes png = fileends::ReadSample("image.png");
  Lay(png);
  Insert();
  EXPECT_EQ(RunScan(), ScanOutcome::Finished);
  EXPECT_EQ(files_.removed.size(), 1u);
  EXPECT_EQ(Recovered("1.docx"), docx);
  EXPECT_EQ(Recovered("3.png"), png);
  EXPECT_THAT(observer_.log,
              ::testing::ElementsAre("Recovery started. Current disk E:\\", "Recovering file: office1.docx...",
                                     "Recovering file: png3.png...", "Recovery finished."));
  EXPECT_EQ(state_.FilesFound, 2);
  EXPECT_EQ(RecoveredNames().size(), 2u);
}

}  // namespace
}  // namespace scantest
