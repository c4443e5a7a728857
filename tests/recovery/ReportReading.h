/*
 * Turns a recovery report into plain structures and checks them against each other and against the
 * bytes on disk. ReadXmlReport fills an XmlReport, which CsvDisagreements compares with the rows
 * from ParseCsv, and which ReportProblems compares with the recovered files and the drive image.
 * Trouble met while reading the XML does not throw but is kept as text in the report's error
 * field, which ReportProblems passes on. Both checkers return a list of problems, and an empty
 * list means that everything they compared agreed.
 */
#pragma once
// Reading a scan's report back as a reader of it would: report.xml through a
// real XML parser (which also proves it well formed), report.csv by RFC 4180,
// and the SHA-256 of files on disk.

#include <openssl/evp.h>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reporttest {

// One stretch of bytes, all three values counted in bytes and not sectors. ReportProblems uses
// imgOffset directly as an index into the drive image.
struct Run {
  std::uint64_t fileOffset = 0;
  std::uint64_t imgOffset = 0;
  std::uint64_t length = 0;
  bool operator==(const Run&) const = default;
};

struct XmlFile {
  std::string name;
  std::uint64_t size = 0;
  std::vector<Run> runs;
  std::string sha256;
  std::string format;
  std::uint64_t firstSector = 0;
  std::string ending;
  // These three stay empty when the ending element lacks the attribute, which keeps "not given"
  // apart from a given 0. CsvDisagreements relies on that: no original length means an empty CSV
  // field, not "0".
  std::optional<std::uint64_t> originalLength;
  std::optional<std::uint64_t> listedSize;
  std::optional<std::uint64_t> formatEnd;
  std::vector<std::pair<std::uint64_t, std::string>> startsInside;  // sector, format
};

struct XmlReport {
  std::string error;  // the parser's, or a missing part
  std::string version;
  std::string program;
  std::string commandLine;
  std::vector<std::string> libraries;
  std::string startTime;
  std::string endTime;
  std::string outcome;
  std::string imageFilename;
  std::uint32_t sectorSize = 0;
  std::string driveLetter;
  std::uint64_t sectorCount = 0;
  std::vector<Run> freeSpaceRuns;
  std::vector<XmlFile> files;
};

// Text that is missing or not a number gives 0, so a caller that must tell absence from zero has
// to ask hasAttribute first.
inline std::uint64_t Number(const QStringView text) { return text.toULongLong(); }

// Makes one pass over the elements and recognises them by name, mostly without regard to their
// parent. A problem does not end the pass: a later one overwrites the error text, so the caller
// sees the last one found, and the other fields hold whatever was read.
inline XmlReport ReadXmlReport(const std::string& path) {
  XmlReport report;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    report.error = "cannot open " + path;
    return report;
  }
  QXmlStreamReader xml(&file);
  const QString dfxml = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
  const QString own = "urn:x-salvix:recovery-report:1";
  std::vector<QString> path_;  // open elements, as "ns|name"
  // Points at the file being read, and is null outside a fileobject. The branches for a file's own
  // elements test it first, so the same names elsewhere are ignored.
  XmlFile* current = nullptr;
  std::set<QString> inFile;  // the elements seen in the current fileobject
  bool inFreeSpace = false;
  bool sawMetadata = false, sawCreator = false, sawSource = false, sawBuild = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (xml.name() == u"fileobject") {
        // What DFXML requires of every file we list.
        for (const char* required : {"filename", "filesize", "byte_runs"}) {
          if (!inFile.count(QString(required))) report.error = std::string("a fileobject without ") + required;
        }
        current = nullptr;
      }
      if (xml.name() == u"free_space_read") inFreeSpace = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = xml.name();
    const bool ours = xml.namespaceUri() == own;
    if (current) inFile.insert(name.toString());
    // The version is still empty until dfxml has been read, so any other element coming first is
    // reported. A dfxml without a version attribute is caught here too, at the next element.
    if (report.version.empty() && name != u"dfxml") report.error = "the root is not dfxml";
    const auto attribute = [&](const char* key) { return xml.attributes().value(QString(key)); };
    if (!ours && xml.namespaceUri() != dfxml && xml.namespaceUri() != u"http://purl.org/dc/elements/1.1/") {
      report.error = "element in an unknown namespace: " + name.toString().toStdString();
    }
    if (name == u"dfxml") {
      report.version = attribute("version").toString().toStdString();
    } else if (name == u"metadata") {
      sawMetadata = true;
    } else if (name == u"creator") {
      sawCreator = true;
    } else if (name == u"build_environment") {
      sawBuild = true;
    } else if (name == u"source") {
      sawSource = true;
    } else if (name == u"library") {
      report.libraries.push_back(attribute("name").toString().toStdString() + " " +
                                 attribute("version").toString().toStdString());
    } else if (name == u"program") {
      // readElementText moves the reader on to the matching end tag, so that tag never reaches the
      // branch above. A child element inside the text raises a parser error, which is picked up
      // after the loop.
      report.program = xml.readElementText().toStdString();
    } else if (name == u"command_line") {
      report.commandLine = xml.readElementText().toStdString();
    } else if (name == u"start_time") {
      report.startTime = xml.readElementText().toStdString();
    } else if (ours && name == u"end_time") {
      report.endTime = xml.readElementText().toStdString();
    } else if (ours && name == u"outcome") {
      report.outcome = xml.readElementText().toStdString();
    } else if (name == u"image_filename") {
      report.imageFilename = xml.readElementText().toStdString();
    } else if (name == u"sectorsize") {
      report.sectorSize = static_cast<std::uint32_t>(xml.readElementText().toUInt());
    } else if (ours && name == u"drive_letter") {
      report.driveLetter = xml.readElementText().toStdString();
    } else if (ours && name == u"sector_count") {
      report.sectorCount = xml.readElementText().toULongLong();
    } else if (ours && name == u"free_space_read") {
      inFreeSpace = true;
    } else if (name == u"fileobject") {
      report.files.emplace_back();
      // Adding an element may move the earlier ones in memory, so the pointer is taken afresh from
      // the back of the vector for each fileobject.
      current = &report.files.back();
      inFile.clear();
    } else if (name == u"byte_run") {
      const Run run{Number(attribute("file_offset")), Number(attribute("img_offset")), Number(attribute("len"))};
      // The same element serves two lists: inside a fileobject it is a piece of that file, inside
      // free_space_read a stretch of the free space that was read.
      if (current) current->runs.push_back(run);
      if (inFreeSpace) report.freeSpaceRuns.push_back(run);
    } else if (current && name == u"filename") {
      current->name = xml.readElementText().toStdString();
    } else if (current && name == u"filesize") {
      current->size = xml.readElementText().toULongLong();
    } else if (current && name == u"hashdigest") {
      // The attribute has to be fetched before readElementText, which moves the reader away from
      // the start tag that carries it.
      const bool sha256 = attribute("type") == u"sha256";
      const QString digest = xml.readElementText();
      static const QRegularExpression kSha256("^[0-9a-f]{64}$");
      if (!sha256 || !kSha256.match(digest).hasMatch()) {
        report.error = "a hashdigest that is not a SHA-256 in lower-case hex";
      }
      current->sha256 = digest.toStdString();
    } else if (current && ours && name == u"format") {
      current->format = xml.readElementText().toStdString();
    } else if (current && ours && name == u"first_sector") {
      current->firstSector = xml.readElementText().toULongLong();
    } else if (current && ours && name == u"ending") {
      current->ending = attribute("how").toString().toStdString();
      if (xml.attributes().hasAttribute("original_length")) current->originalLength = Number(attribute("original_length"));
      if (xml.attributes().hasAttribute("listed_size")) current->listedSize = Number(attribute("listed_size"));
      if (xml.attributes().hasAttribute("format_end")) current->formatEnd = Number(attribute("format_end"));
    } else if (current && ours && name == u"start_inside") {
      current->startsInside.emplace_back(Number(attribute("sector")), attribute("format").toString().toStdString());
    }
  }
  // The parser's own error replaces anything noted earlier. Missing parts are reported only when
  // nothing else was wrong, since a document that breaks off early would lack them anyway.
  if (xml.hasError()) report.error = xml.errorString().toStdString();
  if (report.error.empty() && !(sawMetadata && sawCreator && sawSource && sawBuild)) {
    report.error = "metadata, creator, build_environment or source missing";
  }
  return report;
}

// RFC 4180: fields quoted when they hold a comma, quote or line break.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starting with one empty row keeps rows.back() valid from the first character on.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so "a""b" in the text becomes a"b. This test
      // must come before the one for a closing quote, and the extra step skips the second of the
      // pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // The CRLF that ends the last record has already opened another row, which is dropped here.
  // "a,b\r\n" thus gives one row of two fields, and empty text gives no rows.
  if (rows.back().empty() && field.empty()) rows.pop_back();
  return rows;
}

// Where report.csv, read by ParseCsv, says other than report.xml: its
// heading, then one row per file in the same order, field by field.
inline std::vector<std::string> CsvDisagreements(const XmlReport& xml,
                                                 const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> problems;
  const std::vector<std::string> heading = {"name",   "format", "first_sector", "byte_offset",
                                            "size",   "sha256", "ending",       "original_length"};
  if (rows.empty() || rows.front() != heading) problems.push_back("the heading");
  if (rows.size() != xml.files.size() + 1) problems.push_back("the number of rows");
  // Row 0 is the heading, so row i belongs to file i - 1. Both bounds are needed, because a wrong
  // number of rows is only noted above and the rows present on both sides are still compared.
  for (std::size_t i = 1; i < rows.size() && i <= xml.files.size(); ++i) {
    const XmlFile& file = xml.files[i - 1];
    const std::vector<std::string>& row = rows[i];
    // Checked before the loop below, which indexes the row by the heading's positions.
    if (row.size() != heading.size()) {
      problems.push_back("row " + std::to_string(i) + " has " + std::to_string(row.size()) + " fields");
      continue;
    }
    // The order must match the heading above. The byte offset is where the file's first run lies
    // in the image, and a file without runs is expected to have an empty field there.
    const std::vector<std::string> expected = {
        file.name,
        file.format,
        std::to_string(file.firstSector),
        file.runs.empty() ? "" : std::to_string(file.runs.front().imgOffset),
        std::to_string(file.size),
        file.sha256,
        file.ending,
        file.originalLength ? std::to_string(*file.originalLength) : ""};
    for (std::size_t k = 0; k < heading.size(); ++k) {
      // The CSV's ending goes on to name the starts kept inside.
      const bool same = heading[k] == "ending" ? row[k].rfind(expected[k], 0) == 0 : row[k] == expected[k];
      if (!same) problems.push_back(file.name + ": " + heading[k] + " \"" + row[k] + "\" in the CSV");
    }
  }
  return problems;
}

inline std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  // Two hex digits per byte: the 32 bytes of a SHA-256 give 64 characters. snprintf also writes a
  // terminating zero, which the next pair overwrites; after the last pair it lands on the string's
  // own terminator.
  std::string text(2 * length, '\0');
  for (unsigned int i = 0; i < length; ++i) std::snprintf(&text[2 * i], 3, "%02x", digest[i]);
  return text;
}

// A file that cannot be opened comes back as no bytes rather than as an error. ReportProblems
// therefore shows a missing recovered file as a size mismatch when the report gives it a size
// above 0.
inline std::vector<std::uint8_t> WholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  return {text.begin(), text.end()};
}

// What the report claims that does not hold for the recovered files in
// `folder` and the drive image they came from: every file there listed once,
// with its size and hash, and its byte runs holding its bytes on the drive.
inline std::vector<std::string> ReportProblems(const XmlReport& report, const std::filesystem::path& folder,
                                               const std::filesystem::path& image) {
  std::vector<std::string> problems;
  if (!report.error.empty()) problems.push_back("report: " + report.error);
  const std::vector<std::uint8_t> drive = WholeFile(image);
  std::set<std::string> listed;
  for (const XmlFile& file : report.files) {
    // insert reports whether the name was new, so one call both finds duplicates and builds the
    // set used for the folder check at the end.
    if (!listed.insert(file.name).second) problems.push_back(file.name + " listed twice");
    const std::vector<std::uint8_t> bytes = WholeFile(folder / file.name);
    if (bytes.size() != file.size) problems.push_back(file.name + ": size");
    if (Sha256Hex(bytes) != file.sha256) problems.push_back(file.name + ": sha256");
    std::vector<std::uint8_t> fromDrive;
    for (const Run& run : file.runs) {
      // The iterators below must not pass the end of the image. With an image of 4096 bytes, a run
      // at 3584 of length 512 ends exactly at 4096 and is accepted, while length 1024 would end at
      // 4608 and is refused.
      if (run.imgOffset + run.length > drive.size()) {
        problems.push_back(file.name + ": a run past the drive");
        break;
      }
      fromDrive.insert(fromDrive.end(), drive.begin() + static_cast<std::ptrdiff_t>(run.imgOffset),
                       drive.begin() + static_cast<std::ptrdiff_t>(run.imgOffset + run.length));
    }
    // The runs are joined in the order listed and must equal the whole file, so their lengths have
    // to add up to its exact size, with no rounding up to full sectors.
    if (fromDrive != bytes) problems.push_back(file.name + ": its runs on the drive hold other bytes");
  }
  // The opposite direction: whatever lies directly in the folder must be in the report, except
  // names beginning with "report". Subfolders are not entered, and a folder that does not exist
  // makes the iterator throw.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("report", 0) != 0 && listed.count(name) == 0) problems.push_back(name + " is not listed");
  }
  return problems;
}

}  // namespace reporttest
