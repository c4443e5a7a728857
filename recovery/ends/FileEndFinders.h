#pragma once
// The end finders of each family of formats, for the rule table.

#include <functional>
#include <memory>

#include "recovery/ends/FileEndFinder.h"

namespace recovery::ends {

class DecoderThreads;

std::unique_ptr<FileEndFinder> MakeJpeg();
std::unique_ptr<FileEndFinder> MakePng();
std::unique_ptr<FileEndFinder> MakeGif();
std::unique_ptr<FileEndFinder> MakeTiff();
std::unique_ptr<FileEndFinder> MakeZip();
std::unique_ptr<FileEndFinder> MakeOle2();
std::unique_ptr<FileEndFinder> MakeMp3();
// A second ftyp box answers Broken, unless it directly follows an opening jP box.
std::unique_ptr<FileEndFinder> MakeBoxes();
std::unique_ptr<FileEndFinder> MakePdf();
std::unique_ptr<FileEndFinder> MakeVcard();
std::unique_ptr<FileEndFinder> MakeIcalendar();
// Comes wrapped by InBackground: an answer may concern bytes fed many calls earlier, and
// EndAtClose blocks until the decoder has drained its queue.
std::unique_ptr<FileEndFinder> MakeGzip();
// Runs on the caller's thread, since it only searches for magics and inflates nothing.
std::unique_ptr<FileEndFinder> MakeBzip2();
std::unique_ptr<FileEndFinder> MakeXz();
// A stream needing more than the decoder's 72 MiB limit answers Unknown, so it yields no cut.
std::unique_ptr<FileEndFinder> MakeLzip();
std::unique_ptr<FileEndFinder> MakeLz4();
std::unique_ptr<FileEndFinder> MakeZstd();
std::unique_ptr<FileEndFinder> MakeOgg();
std::unique_ptr<FileEndFinder> MakeMatroska();
std::unique_ptr<FileEndFinder> MakeTar();
std::unique_ptr<FileEndFinder> MakeMidi();
std::unique_ptr<FileEndFinder> MakeAr();
std::unique_ptr<FileEndFinder> MakeWasm();
std::unique_ptr<FileEndFinder> MakeAsf();
std::unique_ptr<FileEndFinder> MakeCaf();
// A tag with 5 data bytes must be followed by the size 16 (11 + 5).
std::unique_ptr<FileEndFinder> MakeFlv();
std::unique_ptr<FileEndFinder> MakeRtf();
// BITPIX 16 with axes 100 x 100 gives 20000 data bytes, padded to 7 blocks (20160).
std::unique_ptr<FileEndFinder> MakeFits();
std::unique_ptr<FileEndFinder> MakeRar4();
std::unique_ptr<FileEndFinder> MakeRar5();
// Sizes stated by a header.
std::unique_ptr<FileEndFinder> MakeRiff();
std::unique_ptr<FileEndFinder> MakeAiff();
std::unique_ptr<FileEndFinder> MakeDjvu();
std::unique_ptr<FileEndFinder> MakeBmp();
std::unique_ptr<FileEndFinder> MakeCabinet();
std::unique_ptr<FileEndFinder> MakeWoff();
std::unique_ptr<FileEndFinder> MakeSunAudio();
std::unique_ptr<FileEndFinder> MakeSqlite();
std::unique_ptr<FileEndFinder> MakeSevenZip();
std::unique_ptr<FileEndFinder> MakeIso9660();
std::unique_ptr<FileEndFinder> MakeVdi();
std::unique_ptr<FileEndFinder> MakePst();
std::unique_ptr<FileEndFinder> MakeSquashfs();
std::unique_ptr<FileEndFinder> MakeIcon();
std::unique_ptr<FileEndFinder> MakeSfnt();
std::unique_ptr<FileEndFinder> MakeElf();
std::unique_ptr<FileEndFinder> MakeRaf();
std::unique_ptr<FileEndFinder> MakeVhd();
std::unique_ptr<FileEndFinder> MakeFontCollection();
std::unique_ptr<FileEndFinder> MakeNetpbm();
std::unique_ptr<FileEndFinder> MakeMpegProgram();
std::unique_ptr<FileEndFinder> MakeXcf();

// Runs a finder that decodes its file on the shared decoding threads.
std::unique_ptr<FileEndFinder> InBackground(std::unique_ptr<FileEndFinder> decoder);
// The same on threads of the caller's.
std::unique_ptr<FileEndFinder> InBackground(std::unique_ptr<FileEndFinder> decoder, DecoderThreads& threads);
// The same with the decoder made when first needed, mostly on the thread
// that decodes: its setting up costs the scan nothing.
std::unique_ptr<FileEndFinder> InBackground(std::function<std::unique_ptr<FileEndFinder>()> makeDecoder);
std::unique_ptr<FileEndFinder> InBackground(std::function<std::unique_ptr<FileEndFinder>()> makeDecoder,
                                            DecoderThreads& threads);

}  // namespace recovery::ends
