#!/usr/bin/python3
"""Writes data/SalvixPro.ini, the formats file delivered with the program,
from the table below, byte for byte as the program's catalogue saves it.

A signature line is a list of (offset, bytes) pieces; every piece becomes one
item "offset=#$XX" per byte. A file starts at a sector whose bytes match every
item of one line. Formats sharing a prefix are told apart by Order: the more
specific one has the lower Order and is tried first.
Usage: make-catalogue.py [OUTPUT]   (default: SalvixPro.ini beside this script)
"""

import sys
from pathlib import Path

# Values longer than this are cut by the formats file reader.
MAX_VALUE = 2047


class Format:
    def __init__(self, order, category, title, ext, prefix, search, description, lines):
        self.order, self.category, self.title = order, category, title
        self.ext, self.prefix, self.search = ext, prefix, search
        self.description, self.lines = description, lines


def line(*pieces):
    return list(pieces)


def ascii_(text):
    return text.encode("latin-1")


def ftyp(*brands):
    """ISO media files: box size at 0..3 varies, "ftyp" at 4, the major brand at 8."""
    return [line((4, b"ftyp"), (8, ascii_(b))) for b in brands]


def riff(kind):
    return [line((0, b"RIFF"), (8, ascii_(kind)))]


def odf_mime(kind):
    # The container rule: the first member is "mimetype", stored, no extra
    # field, so its text sits at 38 and the next member's header follows it.
    mime = b"application/vnd.oasis.opendocument." + kind
    return [line((0, b"PK\x03\x04"), (26, b"\x08\x00\x00\x00"), (30, b"mimetype"),
                 (38, mime + b"PK\x03\x04"))]


def sfnt(tag):
    """sfnt header: version tag, numTables below 256, then searchRange and
    entrySelector, which fix numTables to 8..15 or 16..31."""
    return [line((0, tag), (4, b"\x00"), (6, b"\x00\x80\x00\x03")),
            line((0, tag), (4, b"\x00"), (6, b"\x01\x00\x00\x04"))]


def jpeg_plain():
    markers = [0xDB, 0xC0, 0xC2, 0xC4, 0xDD, 0xFE] + list(range(0xE0, 0xF0))
    return [line((0, bytes([0xFF, 0xD8, 0xFF, m]))) for m in markers]


def icon():
    # Reserved 0, type 1, n images; the first image's data follows the n
    # 16-byte directory entries, so its offset at 18 is 6 + 16 n.
    return [line((0, bytes([0, 0, 1, 0, n, 0])), (9, b"\x00"), (18, bytes([6 + 16 * n, 0, 0, 0])))
            for n in range(1, 9)]


def bmp():
    # "BM", reserved words zero, and the size of a known DIB header.
    return [line((0, b"BM"), (6, b"\x00\x00\x00\x00"), (14, bytes([size, 0, 0, 0])))
            for size in (40, 124, 108, 12, 56)]


def mp3_vbr_header():
    # The first frame of an encoder-written MP3 holds "Xing", "Info" or
    # "VBRI" right after its side information, whose length depends on the
    # MPEG version and on mono or stereo.
    lines = []
    for tag in (b"Info", b"Xing"):
        for second, offset in ((0xFB, 36), (0xFB, 21), (0xF3, 21), (0xF3, 13),
                               (0xE3, 21), (0xE3, 13)):
            lines.append(line((0, bytes([0xFF, second])), (offset, tag)))
    lines.append(line((0, b"\xFF\xFB"), (36, b"VBRI")))
    return lines


def mp3_frames(version, rates, crc=False):
    # Layer III frames: a header whose bit rate, sample rate and padding give
    # the frame's length, and the next frame's sync right there. `version`:
    # 1, 2 or 25 (MPEG-2.5); `rates`: (sample rate, paddings) pairs of that
    # version; `crc`: frames protected by a CRC (protection bit 0).
    second, factor = {1: (0xFB, 144), 2: (0xF3, 72), 25: (0xE3, 72)}[version]
    second -= crc
    rate_table = {1: (44100, 48000, 32000), 2: (22050, 24000, 16000), 25: (11025, 12000, 8000)}[version]
    bit_rates = {1: (32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320),
                 2: (8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160)}[min(version, 2)]
    lines = []
    for rate, paddings in rates:
        rate_bits = rate_table.index(rate)
        for index, kbits in enumerate(bit_rates, 1):
            for pad in paddings:
                length = factor * kbits * 1000 // rate + pad
                third = index << 4 | rate_bits << 2 | pad << 1
                # The third byte first: the matcher sorts lines by their first
                # test, and a sector starting FF (erased flash, JPEG data)
                # then tries a few lines instead of every one.
                lines.append(line((2, bytes([third])), (0, bytes([0xFF, second])), (length, bytes([0xFF, second]))))
    return lines


# Frames without tags, by kind: one catalogue format each, as many frame
# lengths fit in one value. (title, description, version, rates); every kind
# comes again with CRC-protected frames. Padded frames at rates whose frames
# never need padding (48, 24, 12, 8 kHz) are rare and share a format with a
# rate that leaves room.
MP3_KINDS = [
    ("MP3 (no tag)",
     "MP3 audio without tags, found by its frames: search it only with files cut where "
     "their format ends, or every MP3 is cut at its frames",
     1, ((44100, (0, 1)), (48000, (0,)))),
    ("MP3 (no tag, 32 kHz)",
     "MP3 audio without tags at 32 kHz (or padded 48 kHz frames), found by its frames: "
     "search it only with files cut where their format ends",
     1, ((32000, (0, 1)), (48000, (1,)))),
    ("MP3 (no tag, MPEG-2)",
     "MPEG-2 MP3 audio without tags (22.05 or 24 kHz), found by its frames: "
     "search it only with files cut where their format ends",
     2, ((22050, (0, 1)), (24000, (0,)))),
    ("MP3 (no tag, MPEG-2, 16 kHz)",
     "MPEG-2 MP3 audio without tags at 16 kHz (or padded 24 kHz frames), found by its frames: "
     "search it only with files cut where their format ends",
     2, ((16000, (0, 1)), (24000, (1,)))),
    ("MP3 (no tag, MPEG-2.5)",
     "MPEG-2.5 MP3 audio without tags (11.025 or 12 kHz), found by its frames: "
     "search it only with files cut where their format ends",
     25, ((11025, (0, 1)), (12000, (0,)))),
    ("MP3 (no tag, MPEG-2.5, 8 kHz)",
     "MPEG-2.5 MP3 audio without tags at 8 kHz (or padded 12 kHz frames), found by its frames: "
     "search it only with files cut where their format ends",
     25, ((8000, (0, 1)), (12000, (1,)))),
]


def mp3_formats(first_order):
    formats = []
    for crc in (False, True):
        for title, description, version, rates in MP3_KINDS:
            if crc:
                title = title.replace("(no tag", "(no tag, CRC")
                description = description.replace("without tags", "without tags, frames with CRC")
            formats.append(Format(first_order + len(formats), U, title, "mp3", "music", False, description,
                                  mp3_frames(version, rates, crc)))
    return formats


def netpbm(magic):
    # The magic, one blank and the width's first digit (or a comment).
    return [line((0, magic + blank + bytes([first]))) for blank in (b"\n", b" ") for first in b"123456789#"]


def java_class():
    # Minor version 0 and a major version from 46 (Java 1.2) to 70 (Java 26);
    # fat Mach-O binaries share the magic but hold a small count there.
    return [line((0, b"\xCA\xFE\xBA\xBE\x00\x00\x00" + bytes([major])))
            for major in range(52, 71)] + \
           [line((0, b"\xCA\xFE\xBA\xBE\x00\x00\x00" + bytes([major])))
            for major in range(46, 52)]


def python_bytecode():
    # Magic numbers of Python 3.7 to 3.13, then the flags word (0, 1 or 3).
    magics = (0x0DF3, 0x0DCB, 0x0DA7, 0x0D6F, 0x0D61, 0x0D55, 0x0D42)
    return [line((0, bytes([m & 0xFF, m >> 8, 0x0D, 0x0A])), (5, b"\x00\x00\x00"))
            for m in magics]


P, R, D, S, A, U, V, E, X, F, I = (
    "Pictures", "Camera RAW", "Documents", "Spreadsheets and presentations", "Archives",
    "Audio", "Video", "E-mail and databases", "Programs", "Fonts", "Disk images")

FORMATS = [
    # Camera RAW: before TIFF, whose byte-order mark several of them share.
    Format(100, R, "Canon CR2", "cr2", "canon", True, "Canon raw photo",
           [line((0, b"II*\x00\x10\x00\x00\x00CR\x02"))]),
    Format(110, R, "Canon CR3", "cr3", "canon", True, "Canon raw photo (ISO media)",
           ftyp("crx ")),
    Format(120, R, "Olympus ORF", "orf", "olympus", True, "Olympus raw photo",
           [line((0, b"IIRO")), line((0, b"IIRS")), line((0, b"MMOR"))]),
    Format(130, R, "Panasonic RW2", "rw2", "panasonic", True, "Panasonic raw photo",
           [line((0, b"IIU\x00"))]),
    Format(140, R, "Fujifilm RAF", "raf", "fujifilm", True, "Fujifilm raw photo",
           [line((0, b"FUJIFILMCCD-RAW "))]),

    Format(200, P, "JPEG (JFIF)", "jpg", "jpeg", True, "JPEG picture with a JFIF header",
           [line((0, b"\xFF\xD8\xFF\xE0"), (6, b"JFIF\x00"))]),
    Format(210, P, "JPEG (Exif)", "jpg", "photo", True, "JPEG photo with Exif data",
           [line((0, b"\xFF\xD8\xFF\xE1"), (6, b"Exif\x00\x00"))]),
    Format(220, P, "JPEG", "jpg", "jpeg", True, "JPEG picture, any other header",
           jpeg_plain()),
    Format(230, P, "PNG", "png", "png", True, "Portable Network Graphics",
           [line((0, b"\x89PNG\r\n\x1A\n"))]),
    Format(240, P, "MNG", "mng", "mng", False, "Multiple-image Network Graphics",
           [line((0, b"\x8AMNG\r\n\x1A\n"))]),
    Format(250, P, "GIF", "gif", "gif", True, "Graphics Interchange Format",
           [line((0, b"GIF89a")), line((0, b"GIF87a"))]),
    Format(260, P, "BMP", "bmp", "bitmap", True, "Windows bitmap", bmp()),
    Format(270, P, "WebP", "webp", "webp", True, "WebP picture", riff("WEBP")),
    Format(280, P, "Photoshop", "psd", "photoshop", False, "Adobe Photoshop document",
           [line((0, b"8BPS\x00\x01\x00\x00\x00\x00\x00\x00"))]),
    # The magic and the version ("file", or v001 and on), then a NUL.
    Format(285, P, "GIMP XCF", "xcf", "gimp", False, "GIMP image (XCF)",
           [line((0, b"gimp xcf file\x00")), line((0, b"gimp xcf v0"), (13, b"\x00"))]),
    Format(290, P, "Windows icon", "ico", "icon", False, "Windows icon", icon()),
    Format(300, P, "AVIF", "avif", "avif", True, "AV1 image file", ftyp("avif", "avis")),
    Format(310, P, "HEIF", "heic", "heif", True, "High Efficiency Image File (HEIC)",
           ftyp("heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1")),
    Format(320, P, "JPEG 2000", "jp2", "jpeg2000", False, "JPEG 2000 picture",
           [line((0, b"\x00\x00\x00\x0CjP  \r\n\x87\n"))]),
    Format(330, P, "FITS", "fits", "fits", False, "Flexible Image Transport System (astronomy)",
           [line((0, b"SIMPLE  = "), (29, b"T"))]),
    Format(340, P, "PPM", "ppm", "netpbm", False, "Netpbm colour picture (binary PPM)", netpbm(b"P6")),
    Format(350, P, "PGM", "pgm", "netpbm", False, "Netpbm grey picture (binary PGM)", netpbm(b"P5")),
    Format(360, P, "PBM", "pbm", "netpbm", False, "Netpbm black and white picture (binary PBM)",
           netpbm(b"P4")),
    # DNG, NEF, ARW, PEF and other TIFF-based raw photos come back as TIFF.
    Format(390, P, "TIFF", "tif", "tiff", True, "Tagged Image File, also DNG and NEF raw photos",
           [line((0, b"II*\x00")), line((0, b"MM\x00*")),
            line((0, b"II+\x00\x08\x00\x00\x00")), line((0, b"MM\x00+\x00\x08\x00\x00"))]),

    # Zip-based documents: before ZIP.
    Format(400, D, "Office Open XML", "docx", "office", True,
           "Word, Excel or PowerPoint 2007 and later (rename to .xlsx or .pptx as needed)",
           [line((0, b"PK\x03\x04"), (26, b"\x13\x00"), (30, b"[Content_Types].xml")),
            line((0, b"PK\x03\x04"), (26, b"\x0B\x00"), (30, b"_rels/.rels"))]),
    Format(410, D, "OpenDocument text", "odt", "writer", True, "OpenDocument text document",
           odf_mime(b"text")),
    Format(420, D, "OpenDocument drawing", "odg", "draw", False, "OpenDocument drawing",
           odf_mime(b"graphics")),
    Format(430, D, "EPUB", "epub", "ebook", False, "EPUB electronic book",
           [line((0, b"PK\x03\x04"), (26, b"\x08\x00\x00\x00"), (30, b"mimetype"),
                 (38, b"application/epub+zipPK\x03\x04"))]),
    Format(440, D, "PDF", "pdf", "pdf", True, "Portable Document Format",
           [line((0, b"%PDF-"))]),
    Format(450, D, "PostScript", "ps", "postscript", False, "PostScript or EPS document",
           [line((0, b"%!PS-Adobe-")), line((0, b"%!PS\n")), line((0, b"\xC5\xD0\xD3\xC6"))]),
    Format(460, D, "RTF", "rtf", "rtf", True, "Rich Text Format", [line((0, b"{\\rtf1"))]),
    Format(470, D, "OLE2 compound file", "doc", "office", True,
           "Word, Excel, PowerPoint 97-2003, Outlook message or installer (MSI)",
           [line((0, b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), (28, b"\xFE\xFF"))]),
    Format(480, D, "DjVu", "djvu", "djvu", False, "DjVu scanned document",
           [line((0, b"AT&TFORM"), (12, b"DJVU")), line((0, b"AT&TFORM"), (12, b"DJVM"))]),

    Format(500, S, "OpenDocument spreadsheet", "ods", "calc", True, "OpenDocument spreadsheet",
           odf_mime(b"spreadsheet")),
    Format(510, S, "OpenDocument presentation", "odp", "impress", True,
           "OpenDocument presentation", odf_mime(b"presentation")),

    # Zip-based archives: before ZIP. Debian packages: before ar.
    Format(600, A, "Java archive", "jar", "java", False, "Java archive (JAR)",
           [line((0, b"PK\x03\x04"), (30, b"META-INF/"))]),
    Format(610, A, "Debian package", "deb", "package", False, "Debian software package",
           [line((0, b"!<arch>\ndebian-binary"))]),
    Format(620, A, "RAR 5", "rar", "rar", True, "RAR archive, version 5",
           [line((0, b"Rar!\x1A\x07\x01\x00"))]),
    Format(630, A, "RAR 4", "rar", "rar", True, "RAR archive, versions 1.5 to 4",
           [line((0, b"Rar!\x1A\x07\x00"))]),
    Format(640, A, "7-Zip", "7z", "7zip", True, "7-Zip archive",
           [line((0, b"7z\xBC\xAF\x27\x1C"))]),
    # Compression method 8 and the usual flag bytes; the flags are needed to
    # reach four fixed bytes.
    Format(650, A, "gzip", "gz", "gzip", True, "gzip compressed file",
           [line((0, b"\x1F\x8B\x08" + bytes([flags]))) for flags in (8, 0, 4, 1, 9, 16, 24)]),
    Format(660, A, "bzip2", "bz2", "bzip2", False, "bzip2 compressed file",
           [line((0, b"BZh" + bytes([level]) + b"1AY&SY")) for level in b"987654321"]),
    Format(670, A, "xz", "xz", "xz", False, "xz compressed file",
           [line((0, b"\xFD7zXZ\x00"))]),
    Format(680, A, "Zstandard", "zst", "zstd", False, "Zstandard compressed file",
           [line((0, b"\x28\xB5\x2F\xFD"))]),
    Format(690, A, "LZ4", "lz4", "lz4", False, "LZ4 compressed file",
           [line((0, b"\x04\x22\x4D\x18"))]),
    Format(700, A, "lzip", "lz", "lzip", False, "lzip compressed file",
           [line((0, b"LZIP\x01"))]),
    Format(710, A, "tar", "tar", "tar", False, "Tape archive (POSIX or GNU)",
           [line((257, b"ustar\x00")), line((257, b"ustar "))]),
    Format(720, A, "Cabinet", "cab", "cabinet", False, "Microsoft Cabinet archive",
           [line((0, b"MSCF\x00\x00\x00\x00"))]),
    Format(730, A, "ar archive", "a", "library", False, "ar archive or static library",
           [line((0, b"!<arch>\n"))]),
    Format(790, A, "ZIP", "zip", "zip", True, "ZIP archive",
           [line((0, b"PK\x03\x04")), line((0, b"PK\x07\x08PK\x03\x04"))]),

    Format(800, U, "MP3 (ID3 tag)", "mp3", "music", True, "MP3 audio starting with an ID3v2 tag",
           [line((0, b"ID3" + bytes([v]) + b"\x00")) for v in (3, 4, 2)]),
    Format(805, U, "MP3 (VBR header)", "mp3", "music", True,
           "MP3 audio starting with a Xing, Info or VBRI header", mp3_vbr_header()),
    # After the VBR header, which some of these frames also begin.
    *mp3_formats(806),
    Format(820, U, "WAV", "wav", "wave", True, "Waveform audio", riff("WAVE")),
    Format(830, U, "FLAC", "flac", "flac", True, "Free Lossless Audio Codec",
           [line((0, b"fLaC\x00\x00\x00\x22")), line((0, b"fLaC\x80\x00\x00\x22"))]),
    # The first page of an Ogg stream has the flag "beginning of stream" (2).
    Format(840, U, "Ogg Vorbis", "ogg", "vorbis", True, "Ogg Vorbis audio",
           [line((0, b"OggS\x00\x02"), (28, b"\x01vorbis"))]),
    Format(850, U, "Opus", "opus", "opus", True, "Opus audio in Ogg",
           [line((0, b"OggS\x00\x02"), (28, b"OpusHead"))]),
    Format(860, U, "AIFF", "aif", "aiff", False, "Audio Interchange File Format",
           [line((0, b"FORM"), (8, b"AIFF")), line((0, b"FORM"), (8, b"AIFC"))]),
    Format(870, U, "M4A", "m4a", "m4a", True, "MPEG-4 audio (AAC, Apple Lossless, audiobooks)",
           ftyp("M4A ", "M4B ", "M4P ")),
    Format(880, U, "MIDI", "mid", "midi", False, "Standard MIDI file",
           [line((0, b"MThd\x00\x00\x00\x06"))]),
    Format(890, U, "Sun audio", "au", "audio", False, "Sun/NeXT audio",
           [line((0, b".snd\x00\x00\x00"))]),
    Format(900, U, "CAF", "caf", "coreaudio", False, "Apple Core Audio Format",
           [line((0, b"caff\x00\x01\x00\x00"))]),

    Format(1000, V, "AVI", "avi", "video", True, "Audio Video Interleave", riff("AVI ")),
    Format(1010, V, "QuickTime", "mov", "movie", True, "QuickTime movie",
           ftyp("qt  ") + [line((0, b"\x00\x00\x00\x08wide"))]),
    Format(1020, V, "3GPP", "3gp", "mobile", True, "3GPP mobile phone video",
           ftyp("3gp4", "3gp5", "3gp6", "3gp7", "3ge6", "3ge7", "3gg6")),
    Format(1030, V, "3GPP2", "3g2", "mobile", False, "3GPP2 mobile phone video",
           ftyp("3g2a", "3g2b", "3g2c")),
    Format(1040, V, "M4V", "m4v", "video", True, "MPEG-4 video (iTunes)",
           ftyp("M4V ", "M4VH", "M4VP")),
    # The EBML header as muxers write it: four fixed elements, then DocType;
    # the header size takes one byte or eight.
    Format(1050, V, "WebM", "webm", "webm", True, "WebM video",
           [line((0, b"\x1A\x45\xDF\xA3"), (21, b"\x42\x82\x84webm")),
            line((0, b"\x1A\x45\xDF\xA3"), (28, b"\x42\x82\x84webm"))]),
    Format(1060, V, "Matroska", "mkv", "matroska", True, "Matroska video or audio",
           [line((0, b"\x1A\x45\xDF\xA3"))]),
    Format(1070, V, "Flash video", "flv", "flash", False, "Flash video (FLV)",
           [line((0, b"FLV\x01"), (5, b"\x00\x00\x00\x09"))]),
    # Every pack starts 00 00 01 BA, often at a sector; only the first pack
    # carries the system header right behind it (MPEG-1 pack: 12 bytes,
    # MPEG-2 pack: 14 bytes without stuffing).
    Format(1080, V, "MPEG program stream", "mpg", "mpeg", True, "MPEG-1 or MPEG-2 video (VOB, MPG)",
           [line((0, b"\x00\x00\x01\xBA"), (12, b"\x00\x00\x01\xBB")),
            line((0, b"\x00\x00\x01\xBA"), (14, b"\x00\x00\x01\xBB"))]),
    Format(1090, V, "Windows Media", "wmv", "media", True, "Windows Media video or audio (ASF)",
           [line((0, bytes.fromhex("3026B2758E66CF11A6D900AA0062CE6C")))]),
    Format(1100, V, "RealMedia", "rm", "real", False, "RealMedia video or audio",
           [line((0, b".RMF\x00\x00\x00"))]),
    Format(1110, V, "Ogg Theora", "ogv", "theora", False, "Ogg Theora video",
           [line((0, b"OggS\x00\x02"), (28, b"\x80theora"))]),
    # Any other ISO media brand (MP4 and its many relatives): after every
    # format told apart by its brand.
    Format(1180, V, "MP4", "mp4", "video", True, "MPEG-4 video and other ISO media files",
           [line((4, b"ftyp"))]),
    Format(1190, U, "Ogg", "ogg", "ogg", False, "Ogg stream of another codec (Speex, FLAC, ...)",
           [line((0, b"OggS\x00\x02"))]),

    Format(1200, E, "Outlook PST", "pst", "outlook", False, "Outlook personal folders",
           [line((0, b"!BDN"), (8, b"SM"))]),
    Format(1210, E, "SQLite", "sqlite", "database", False,
           "SQLite 3 database (browsers, phones, mail programs)",
           [line((0, b"SQLite format 3\x00"))]),
    Format(1220, E, "vCard", "vcf", "contact", False, "Address book contact",
           [line((0, b"BEGIN:VCARD"))]),
    Format(1230, E, "iCalendar", "ics", "calendar", False, "Calendar events",
           [line((0, b"BEGIN:VCALENDAR"))]),

    Format(1300, X, "ELF", "elf", "program", False, "Linux and Unix program or library",
           [line((0, b"\x7FELF" + bytes([cls, data, 1]))) for cls in (2, 1) for data in (1, 2)]),
    Format(1310, X, "Windows program", "exe", "program", False, "Windows program or DLL (PE)",
           [line((0, b"MZ\x90\x00\x03\x00\x00\x00\x04\x00")),
            line((0, b"MZ"), (0x4E, b"This program cannot be run"))]),
    Format(1320, X, "Java class", "class", "java", False, "Compiled Java class", java_class()),
    Format(1330, X, "WebAssembly", "wasm", "module", False, "WebAssembly module",
           [line((0, b"\x00asm\x01\x00\x00\x00"))]),
    Format(1340, X, "Python bytecode", "pyc", "python", False, "Compiled Python 3 module",
           python_bytecode()),

    Format(1400, F, "TrueType collection", "ttc", "fonts", False, "TrueType or OpenType collection",
           [line((0, b"ttcf\x00\x01\x00\x00")), line((0, b"ttcf\x00\x02\x00\x00"))]),
    Format(1410, F, "WOFF", "woff", "webfont", False, "Web Open Font Format",
           [line((0, b"wOFF\x00\x01\x00\x00")), line((0, b"wOFFOTTO"))]),
    Format(1420, F, "WOFF2", "woff2", "webfont", False, "Web Open Font Format 2",
           [line((0, b"wOF2\x00\x01\x00\x00")), line((0, b"wOF2OTTO"))]),
    Format(1430, F, "OpenType", "otf", "font", False, "OpenType font with PostScript outlines",
           sfnt(b"OTTO")),
    Format(1440, F, "TrueType", "ttf", "font", False, "TrueType or OpenType font",
           sfnt(b"\x00\x01\x00\x00") + sfnt(b"true")),

    # The first 32 KiB of a CD image are its system area, usually zeros; the
    # primary volume descriptor (type 1, "CD001", version 1) follows.
    Format(1500, I, "ISO 9660", "iso", "disc", False, "CD or DVD image",
           [line((32768, b"\x01CD001\x01"))]),
    Format(1510, I, "QCOW2", "qcow2", "qemu", False, "QEMU disk image",
           [line((0, b"QFI\xFB\x00\x00\x00\x03")), line((0, b"QFI\xFB\x00\x00\x00\x02"))]),
    Format(1520, I, "VMDK", "vmdk", "vmware", False, "VMware sparse disk image",
           [line((0, b"KDMV" + bytes([v]) + b"\x00\x00\x00")) for v in (1, 2, 3)]),
    Format(1530, I, "VDI", "vdi", "virtualbox", False, "VirtualBox disk image",
           [line((0, b"<<< "), (64, b"\x7F\x10\xDA\xBE"))]),
    # A dynamic disk repeats its footer at the end: only the copy at the
    # start is followed by the dynamic disk header.
    Format(1540, I, "VHD", "vhd", "virtualpc", False, "Virtual PC / Hyper-V dynamic disk image",
           [line((0, b"conectix"), (512, b"cxsparse"))]),
    Format(1550, I, "SquashFS", "squashfs", "squashfs", False, "SquashFS file system image",
           [line((0, b"hsqs"), (28, b"\x04\x00\x00\x00"))]),
]


# End rules (FileEnd): how the scan finds where a file of the format ends
# when recovered files are cut at their end. Formats not named have no rule.
END_RULES = {
    "Canon CR2": "tiff", "Canon CR3": "isomedia", "Olympus ORF": "tiff", "Panasonic RW2": "tiff",
    "JPEG (JFIF)": "jpeg", "JPEG (Exif)": "jpeg", "JPEG": "jpeg", "PNG": "png", "MNG": "png",
    "GIF": "gif", "BMP": "bmp", "WebP": "riff", "GIMP XCF": "xcf", "Windows icon": "ico", "AVIF": "isomedia",
    "HEIF": "isomedia", "JPEG 2000": "isomedia", "TIFF": "tiff",
    "Office Open XML": "zip", "OpenDocument text": "zip", "OpenDocument drawing": "zip",
    "EPUB": "zip", "PDF": "pdf", "PostScript": "pdf", "OLE2 compound file": "ole2", "DjVu": "djvu",
    "OpenDocument spreadsheet": "zip", "OpenDocument presentation": "zip",
    "Java archive": "zip", "7-Zip": "7z", "gzip": "gzip", "bzip2": "bzip2", "xz": "xz",
    "lzip": "lzip", "Cabinet": "cab", "ZIP": "zip",
    "MP3 (ID3 tag)": "mp3", "MP3 (VBR header)": "mp3",
    "WAV": "riff",
    "AIFF": "aiff", "M4A": "isomedia", "Sun audio": "au",
    "AVI": "riff", "QuickTime": "isomedia", "3GPP": "isomedia", "3GPP2": "isomedia",
    "M4V": "isomedia", "MP4": "isomedia",
    "Outlook PST": "pst", "SQLite": "sqlite", "vCard": "vcard", "iCalendar": "icalendar",
    "WOFF": "woff", "WOFF2": "woff", "OpenType": "sfnt", "TrueType": "sfnt",
    "ISO 9660": "iso9660", "VDI": "vdi", "SquashFS": "squashfs",
    "Fujifilm RAF": "raf", "PPM": "netpbm", "PGM": "netpbm", "PBM": "netpbm",
    "RTF": "rtf", "Debian package": "ar", "ar archive": "ar", "tar": "tar",
    "Zstandard": "zstd", "LZ4": "lz4", "Ogg Vorbis": "ogg", "Opus": "ogg", "Ogg": "ogg",
    "Ogg Theora": "ogg", "MIDI": "midi", "CAF": "caf", "WebM": "matroska", "Matroska": "matroska",
    "Flash video": "flv", "MPEG program stream": "mpeg", "Windows Media": "asf", "ELF": "elf",
    "WebAssembly": "wasm", "RAR 5": "rar5", "FITS": "fits", "VHD": "vhd", "RAR 4": "rar4", "TrueType collection": "ttc",
}


END_RULES.update({f.title: "mp3" for f in mp3_formats(0)})


def script(lines):
    """The script as stored in memory: lines joined by CR LF."""
    out = []
    for pieces in lines:
        items = []
        for offset, data in pieces:
            items += [f"{offset + i}=#${b:02X}" for i, b in enumerate(data)]
        out.append(",".join(items))
    return "\r\n".join(out)


def comma_text(titles):
    def quoted(t):
        if t == "" or any(ord(c) <= 32 or c in '",' for c in t):
            return '"' + t.replace('"', '""') + '"'
        return t
    return ",".join(quoted(t) for t in titles)


def render(formats):
    titles = [f.title for f in formats]
    assert len(set(titles)) == len(titles), "titles must be unique"
    assert sorted(f.order for f in formats) == [f.order for f in formats], "file order = Order"
    assert set(END_RULES) <= set(titles), "end rules name formats of the table"
    out = ["[options]", "formats_list=" + comma_text(titles)]
    for f in formats:
        stored = script(f.lines).replace("\r\n", "%$")
        values = [("Category", f.category), ("Order", str(f.order)), ("FileExtension", f.ext),
                  ("TypeDescription", f.description), ("FilePrefix", f.prefix),
                  ("Search", "1" if f.search else "0"), ("ScanBytes", stored)]
        if f.title in END_RULES:
            values.append(("FileEnd", END_RULES[f.title]))
        out += ["", f"[{f.title}]"] + [f"{k}={v}" for k, v in values]
        for key, value in values:
            assert len(value) <= MAX_VALUE, f"{f.title}: {key} is too long ({len(value)})"
    assert len(out[1]) - len("formats_list=") <= MAX_VALUE, "formats_list is too long"
    return "\n".join(out) + "\n"


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("SalvixPro.ini")
    target.write_bytes(render(FORMATS).encode("utf-8"))


if __name__ == "__main__":
    main()
