/*
 * Names the sample files and the format title expected for each, and tells callers where those
 * files and the shipped catalogue lie. A caller joins a Sample's File to SampleFolder(), reads the
 * bytes with ReadBytes() and compares what it finds with Title, using the catalogue at
 * ShippedCatalogue(). Both folders come from macros that the build must define as string literals,
 * so the tests don't depend on the working directory. The functions are inline because several
 * test sources include this header, and two ordinary definitions would clash at link time.
 */
#pragma once
// The sample files of tests/fixtures/formats and the catalogue format each one
// belongs to, shared by the catalogue tests and the whole-program test.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace catalogue_fixtures {

// Both members point at string literals, which live as long as the program, so a Sample can be
// copied freely and owns nothing.
struct Sample {
  // A bare file name without a folder; join it to SampleFolder() before opening it.
  const char* File;
  const char* Title;  // the format of data/SalvixPro.ini that must find it
};

inline const std::vector<Sample>& Samples() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference and pointers to its rows.
  static const std::vector<Sample> samples = {
      {"canon.cr2", "Canon CR2"},
      {"canon.cr3", "Canon CR3"},
      {"olympus.orf", "Olympus ORF"},
      {"panasonic.rw2", "Panasonic RW2"},
      {"fujifilm.raf", "Fujifilm RAF"},
      {"jfif.jpg", "JPEG (JFIF)"},
      {"exif.jpg", "JPEG (Exif)"},
      {"plain.jpg", "JPEG"},
      {"image.png", "PNG"},
      {"image.mng", "MNG"},
      {"image.gif", "GIF"},
      {"image.bmp", "BMP"},
      {"image.webp", "WebP"},
      {"image.psd", "Photoshop"},
      {"image.ico", "Windows icon"},
      {"image.avif", "AVIF"},
      {"image.heic", "HEIF"},
      {"image.jp2", "JPEG 2000"},
      {"image.fits", "FITS"},
      {"image.ppm", "PPM"},
      {"image.pgm", "PGM"},
      {"image.pbm", "PBM"},
      {"image.xcf", "GIMP XCF"},
      {"layers.xcf", "GIMP XCF"},
      {"tiff-le.tif", "TIFF"},
      {"tiff-be.tif", "TIFF"},
      {"document.docx", "Office Open XML"},
      {"document.odt", "OpenDocument text"},
      {"drawing.odg", "OpenDocument drawing"},
      {"book.epub", "EPUB"},
      {"document.pdf", "PDF"},
      {"document.ps", "PostScript"},
      {"document.rtf", "RTF"},
      {"compound.doc", "OLE2 compound file"},
      {"document.djvu", "DjVu"},
      {"sheet.ods", "OpenDocument spreadsheet"},
      {"slides.odp", "OpenDocument presentation"},
      {"program.jar", "Java archive"},
      {"package.deb", "Debian package"},
      {"archive5.rar", "RAR 5"},
      {"archive4.rar", "RAR 4"},
      {"archive.7z", "7-Zip"},
      {"named.gz", "gzip"},
      {"bare.gz", "gzip"},
      {"archive.bz2", "bzip2"},
      {"archive.xz", "xz"},
      {"archive.zst", "Zstandard"},
      {"archive.lz4", "LZ4"},
      {"archive.lz", "lzip"},
      {"archive.tar", "tar"},
      {"archive.cab", "Cabinet"},
      {"library.a", "ar archive"},
      {"archive.zip", "ZIP"},
      {"tagged.mp3", "MP3 (ID3 tag)"},
      {"untagged.mp3", "MP3 (VBR header)"},
      {"frames.mp3", "MP3 (no tag)"},
      {"untagged32k.mp3", "MP3 (no tag, 32 kHz)"},
      {"untagged22k.mp3", "MP3 (no tag, MPEG-2)"},
      {"untagged16k.mp3", "MP3 (no tag, MPEG-2, 16 kHz)"},
      {"padded24k.mp3", "MP3 (no tag, MPEG-2, 16 kHz)"},
      {"mpeg25-11k.mp3", "MP3 (no tag, MPEG-2.5)"},
      {"mpeg25-12k.mp3", "MP3 (no tag, MPEG-2.5)"},
      {"mpeg25-8k.mp3", "MP3 (no tag, MPEG-2.5, 8 kHz)"},
      {"crc44k.mp3", "MP3 (no tag, CRC)"},
      {"crc24k.mp3", "MP3 (no tag, CRC, MPEG-2)"},
      {"crc32k.mp3", "MP3 (no tag, CRC, 32 kHz)"},
      {"crc16k.mp3", "MP3 (no tag, CRC, MPEG-2, 16 kHz)"},
      {"crc11k.mp3", "MP3 (no tag, CRC, MPEG-2.5)"},
      {"crc8k.mp3", "MP3 (no tag, CRC, MPEG-2.5, 8 kHz)"},
      {"audio.wav", "WAV"},
      {"audio.flac", "FLAC"},
      {"audio.ogg", "Ogg Vorbis"},
      {"audio.opus", "Opus"},
      {"audio.aiff", "AIFF"},
      {"audio.m4a", "M4A"},
      {"music.mid", "MIDI"},
      {"audio.au", "Sun audio"},
      {"audio.caf", "CAF"},
      {"audio.spx", "Ogg"},
      {"video.avi", "AVI"},
      {"video.mov", "QuickTime"},
      {"video.3gp", "3GPP"},
      {"video.3g2", "3GPP2"},
      {"video.m4v", "M4V"},
      {"video.webm", "WebM"},
      {"video.mkv", "Matroska"},
      {"video.flv", "Flash video"},
      {"video.mpg", "MPEG program stream"},
      {"video.wmv", "Windows Media"},
      {"video.rm", "RealMedia"},
      {"video.ogv", "Ogg Theora"},
      {"video.mp4", "MP4"},
      {"mailbox.pst", "Outlook PST"},
      {"database.sqlite", "SQLite"},
      {"contact.vcf", "vCard"},
      {"calendar.ics", "iCalendar"},
      {"program.elf", "ELF"},
      {"program.exe", "Windows program"},
      {"Sample.class", "Java class"},
      {"module.wasm", "WebAssembly"},
      {"answer.pyc", "Python bytecode"},
      {"fonts.ttc", "TrueType collection"},
      {"font.woff", "WOFF"},
      {"font.woff2", "WOFF2"},
      {"font.otf", "OpenType"},
      {"font.ttf", "TrueType"},
      {"disc.iso", "ISO 9660"},
      {"disk.qcow2", "QCOW2"},
      {"disk.vmdk", "VMDK"},
      {"disk.vdi", "VDI"},
      {"disk.vhd", "VHD"},
      {"image.squashfs", "SquashFS"},
  };
  return samples;
}

// The first operand is made a path so that the slash joins path parts and puts in the separator;
// two plain literals could not be joined this way.
inline std::filesystem::path SampleFolder() {
  return std::filesystem::path(SALVIX_FIXTURES_DIR) / "formats";
}

// Points into the source tree, not at a copy. Tests may load this catalogue, but saving through
// this path would change the project's own data file.
inline std::filesystem::path ShippedCatalogue() {
  return std::filesystem::path(SALVIX_SOURCE_DIR) / "data" / "SalvixPro.ini";
}

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  // A failed open raises no exception here. The stream then has nothing to give, so the two
  // iterators below are equal at once and the vector comes out empty, just as for a file of zero
  // bytes.
  std::ifstream in(path, std::ios::binary);
  // The iterators take raw characters, so blanks and line ends are kept where formatted reading
  // would skip them. Each char is converted to an unsigned byte: a char holding -1 becomes 255,
  // which lets callers compare with values such as 0xFF.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace catalogue_fixtures
