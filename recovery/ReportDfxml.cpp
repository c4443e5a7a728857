// report.xml: the recovered files in Digital Forensics XML (version 1.2.0),
// with how each file ended in an element of our own namespace.

#include <cstdio>
#include <string>

#include "recovery/ScanReport.h"

namespace recovery {
namespace {

// XML readers compare a namespace name as a plain string, so changing one character here or below
// puts the elements in a different vocabulary.
constexpr const char* kDfxmlNamespace = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
constexpr const char* kOwnNamespace = "urn:x-salvix:recovery-report:1";

// Text or attribute value: markup characters escaped, and every byte XML 1.0
// cannot hold (control characters, bytes that are not UTF-8) written as a
// visible \xNN, so that any name gives a well-formed report.
std::string Escaped(const std::string& text) {
  std::string out;
  const auto hex = [&](unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    out += code;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            hex(byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++i;
      continue;
    }
    // A whole, shortest-form UTF-8 sequence of a character XML allows, or hex.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    // Bytes 0x80 to 0xC1 got length 0, as they are continuation bytes or could only begin an
    // overlong form, and nothing above 0xF4 begins a valid character. The size test keeps the loop
    // from reading past the end of a text cut off in mid-character.
    bool whole = length != 0 && byte <= 0xF4 && i + length <= text.size();
    // The mask keeps the lead byte's payload bits: 5, 4 or 3 of them for lengths 2, 3 and 4. For
    // C3 A9 that is 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    std::uint32_t code = whole ? byte & (0x7F >> length) : 0;
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // The right number of continuation bytes is not enough: E0 80 80 decodes to 0, an overlong
    // form, and ED A0 80 to 0xD800, a surrogate. Both are refused here, as are values past
    // 0x10FFFF and the two noncharacters XML 1.0 excludes.
    whole = whole && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
            !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
    if (whole) {
      out.append(text, i, length);
      i += length;
    } else {
      // Only the lead byte is written and passed over; the bytes after it are judged afresh. E2 82
      // followed by A thus gives \xE2\x82A, and the A is not lost.
      hex(byte);
      ++i;
    }
  }
  return out;
}

// Only the value is escaped. The name goes in as it stands, so it must be a valid element name,
// and a prefix in it must be declared on the root by DfxmlReport.
void Element(std::string& xml, const std::string& indent, const std::string& name, const std::string& value) {
  xml += indent + "<" + name + ">" + Escaped(value) + "</" + name + ">\n";
}

// Writes the runs in the order given. With fileOffsets, each run also gets its position in the
// file, the sum of the lengths before it: runs of 4096 and 512 bytes get 0 and 4096. Without it
// the runs are parts of the drive and belong to no file.
void ByteRuns(std::string& xml, const std::string& indent, const std::vector<platform::ByteRun>& runs,
              bool fileOffsets) {
  xml += indent + "<byte_runs>\n";
  std::uint64_t fileOffset = 0;
  for (const platform::ByteRun& run : runs) {
    xml += indent + "  <byte_run";
    if (fileOffsets) xml += " file_offset=\"" + std::to_string(fileOffset) + "\"";
    xml += " img_offset=\"" + std::to_string(run.offset) + "\" len=\"" + std::to_string(run.length) + "\"/>\n";
    fileOffset += run.length;
  }
  xml += indent + "</byte_runs>\n";
}

void Creator(std::string& xml, const ScanReport& report) {
  xml += "  <creator version=\"1.0\">\n";
  Element(xml, "    ", "program", report.Context.Program);
  Element(xml, "    ", "version", report.Context.Version);
  xml += "    <build_environment>\n";
  Element(xml, "      ", "compiler", std::string("GCC ") + __VERSION__);
  for (const LibraryVersion& library : LinkedLibraries()) {
    // These values stand in attributes, which Element does not write, so they are escaped here;
    // Escaped covers the quotes too.
    xml += "      <library name=\"" + Escaped(library.Name) + "\" version=\"" + Escaped(library.Version) + "\"/>\n";
  }
  xml += "    </build_environment>\n";
  xml += "    <execution_environment>\n";
  Element(xml, "      ", "command_line", report.Context.CommandLine);
  Element(xml, "      ", "start_time", report.StartTime);
  Element(xml, "      ", "salvix:end_time", report.EndTime);
  Element(xml, "      ", "salvix:outcome", report.Outcome);
  xml += "    </execution_environment>\n";
  xml += "  </creator>\n";
}

void Source(std::string& xml, const ScanReport& report) {
  xml += "  <source>\n";
  Element(xml, "    ", "image_filename", report.Context.Source);
  Element(xml, "    ", "sectorsize", std::to_string(report.BytesPerSector));
  Element(xml, "    ", "salvix:drive_letter", std::string(1, report.DriveLetter) + ":");
  Element(xml, "    ", "salvix:sector_count", std::to_string(report.SectorCount));
  if (!report.Context.FreeSpaceRuns.empty()) {
    xml += "    <salvix:free_space_read>\n";
    ByteRuns(xml, "      ", report.Context.FreeSpaceRuns, false);
    xml += "    </salvix:free_space_read>\n";
  }
  xml += "  </source>\n";
}

void FileObject(std::string& xml, const ReportedFile& file) {
  xml += "  <fileobject>\n";
  Element(xml, "    ", "filename", file.Name);
  Element(xml, "    ", "filesize", std::to_string(file.Size));
  ByteRuns(xml, "    ", file.Runs, true);
  if (!file.Sha256.empty()) xml += "    <hashdigest type=\"sha256\">" + file.Sha256 + "</hashdigest>\n";
  Element(xml, "    ", "salvix:format", file.FormatTitle);
  Element(xml, "    ", "salvix:first_sector", std::to_string(file.FirstSector));
  // The tag is left open so that the optional attributes can follow. The branch on StartsInside
  // then closes it, as an empty element or around one child per kept start, so a new attribute
  // must be added before that branch.
  xml += "    <salvix:ending how=\"" + std::string(EndingName(file.Ending)) + "\"";
  if (file.OriginalLength) xml += " original_length=\"" + std::to_string(*file.OriginalLength) + "\"";
  if (file.ListedSize) xml += " listed_size=\"" + std::to_string(*file.ListedSize) + "\"";
  if (file.FormatEndAt) xml += " format_end=\"" + std::to_string(*file.FormatEndAt) + "\"";
  if (file.StartsInside.empty()) {
    xml += "/>\n";
  } else {
    xml += ">\n";
    for (const StartInside& start : file.StartsInside) {
      xml += "      <salvix:start_inside sector=\"" + std::to_string(start.Sector) + "\" format=\"" +
             Escaped(start.FormatTitle) + "\"/>\n";
    }
    xml += "    </salvix:ending>\n";
  }
  xml += "  </fileobject>\n";
}

}  // namespace

std::string DfxmlReport(const ScanReport& report) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += std::string("<dfxml xmlns=\"") + kDfxmlNamespace +
         "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:salvix=\"" + kOwnNamespace +
         "\" version=\"1.2.0\">\n";
  xml += "  <metadata>\n    <dc:type>Carve Report</dc:type>\n  </metadata>\n";
  Creator(xml, report);
  Source(xml, report);
  for (const ReportedFile& file : report.Files) FileObject(xml, file);
  xml += "</dfxml>\n";
  return xml;
}

}  // namespace recovery
