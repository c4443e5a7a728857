#pragma once
// The texts the recovery scan shows, in one place so they can be read side by side.

namespace recovery::texts {

inline constexpr char RecoveryStarted[] = "Recovery started. Current disk ";  // + letter + ":\"
inline constexpr char CannotCreate[] = "Error: Cannot create destination file: ";  // + path + "."
inline constexpr char RecoveringFile[] = "Recovering file: ";  // + name + "..."
inline constexpr char CannotWrite[] = "Error: Cannot write to destination file: ";  // + path + "!"
// Checked once before the first sector is read.
inline constexpr char CannotWriteFolder[] = "Error: Cannot write to destination folder: ";  // + folder + "."
inline constexpr char ReportWritten[] = "Report written: ";  // + xml path + " and " + csv path + "."
inline constexpr char ReportNotWritten[] = "The report was not written: ";  // + what went wrong + "."
// After an error line: the system's own words for what went wrong.
inline constexpr char Reason[] = " Reason: ";  // + reason + "."
// A drive that shrank or went away under the scan: every later sector would
// read as zeros, so the scan ends.
inline constexpr char SourceShrank[] = "Error: Disk ";  // + root + the text below + sectors + " to " + sectors
inline constexpr char SourceShrankFrom[] = " shrank during the scan from ";
inline constexpr char SourceEndsAt[] = " sectors; the scan ends at sector ";  // + sector + "."
inline constexpr char SourceGone[] = "Error: Disk ";  // + root + the text below + sector + "."
inline constexpr char SourceGoneEnd[] = " can no longer be read: it was removed during the scan; the scan ends at sector ";
inline constexpr char NoDestinationFolder[] = "Error: No destination folder is set.";
// Kept word for word as the window has always shown it ("an fatal" included):
// scripts and the tests compare logs against it.
inline constexpr char FatalError[] = "Recovery encountered an fatal error.";
inline constexpr char Cancelled[] = "Recovery cancelled.";
inline constexpr char Finished[] = "Recovery finished.";
// The 9x family addresses 2^32 - 1 sectors at most; said once before a scan
// of a drive at that limit.
inline constexpr char OnlyFirstSectors[] = "Note: only the first ";  // + sectors + " sectors (" + bytes
inline constexpr char OnlyFirstSectorsOfDisk[] = " bytes) of disk ";   // + letter + ":" + the end below
inline constexpr char OnlyFirstSectorsEnd[] = " can be read on this system.";
// Before the first line when only the free space is searched.
inline constexpr char FreeSpaceOnly[] = "Free space only: ";  // + "N of M sectors are free; file systems read: ..."
inline constexpr char FreeSpaceNoFileSystem[] =
    "Free space only: no file system could be read; the whole drive is scanned.";
// "Free space only: the " + file system + the text below + why + the end.
inline constexpr char FreeSpaceDamaged[] = " file system looks damaged (";
inline constexpr char FreeSpaceDamagedEnd[] = "); the whole drive is scanned.";
// After the free-space line when the file systems leave no sector free.
inline constexpr char FreeSpaceNoneFree[] =
    "Free space only: the file system claims every sector, so there is nothing to scan.";
// The last line of a run that read only the free space; each front end says how.
inline constexpr char WholeDriveHint[] = "If files are missing, scan the whole drive: ";

// A named file whose format ends elsewhere than its file system's listed
// size says: the longer is kept. "The file system lists " + path + " as " +
// bytes + "; its format ends at " + bytes + "; kept " + bytes + " bytes."
inline constexpr char ListedSize[] = "The file system lists ";
inline constexpr char ListedSizeAs[] = " as ";
inline constexpr char ListedSizeFormatEnd[] = " bytes; its format ends at ";
inline constexpr char ListedSizeKept[] = " bytes; kept ";

// The overwrite question; %s stands for the full path name.
inline constexpr char OverwriteQuestion[] =
    "File %s already exists. Are you shure you want to overwrite it?";
// The same-drive warning: two paragraphs separated by an empty line.
inline constexpr char SameDriveWarning[] =
    "Destination folder is on the same drive as source.\n\n"
    "Click \"Back\" and then \"Advanced Parameters\" to change destination location of "
    "recovered files.";

}  // namespace recovery::texts
