// The scan with files cut where their format ends (RecoveryTrimFiles): real
// samples on a card between random bytes come back byte-exact, files stay
// whole across signatures inside them, and with the option off everything
// is carved as before.

#include <random>

#include "FileEndSamples.h"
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
       ".zip"},
      {"DocxWithAStoredJpegOnASectorBoundary",
       [] {
         // The picture's data starts at 30 + 19 + 923 + 30 + 22 = 1024.
         Bytes types = Text("<?xml version=\"1.0\"?><Types/>");
         types.resize(923, ' ');
         return StoredZip({{"[Content_Types].xml", types},
                           {"word/media/image1.jpeg", fileends::ReadSample("plain.jpg")},
                           {"word/document.xml", Text("<w:document/>")}});
       },
       ".docx"},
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
       ".jpg"},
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
  EXPECT_EQ(Recovered("2.png"), png);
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
  EXPECT_EQ(Recovered("1" + GetParam().extension), DriveSectors(first, 1 + (GetParam().extension == ".docx")));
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
  EXPECT_EQ(Recovered("2.mp3"), untagged);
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

}  // namespace
}  // namespace scantest
