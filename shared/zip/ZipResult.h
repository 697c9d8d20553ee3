#pragma once
// Results of the archive module's operations. The engine tells 0, 517 and 527 apart;
// every code has a description that reports and messages show.
//
// Throws: the module reports what happens to archives and files (unreadable, full, corrupt,
// wrong password, refused settings) as a ZipResult, never as an exception. Exceptions come
// only from the cryptography (OpenSSL without random bytes or failing to set up; std::
// runtime_error) and from the caller's own event handlers, which pass through unchanged; the
// headers of each part say which calls.

#include <QString>

#include <cstdint>

namespace quorin::zip {

enum class ZipResult : std::int32_t {
    Success = 0,
    Aborted = 1,               // the caller asked to stop
    InsertDiskCancelled = 517, // the user refused to insert the next disk
    NothingToDo = 526,         // no file to add, or none selected for extraction
    FilesSkipped = 527,        // the archive is valid but at least one file was skipped
    WriteError = 601,          // the archive or a part could not be written
    DiskFull = 602,            // the destination ran out of space
    ReadError = 603,           // a source file or archive could not be read
    NotAnArchive = 604,        // no zip central directory found
    MissingPart = 605,         // a part of a split or spanned set is missing
    CorruptData = 606,         // CRC mismatch, bad compressed data, truncated archive
    InvalidPassword = 607,     // no password, or the password does not fit
    UnsafeEntryName = 608,     // an entry would land outside the target folder
    UnsupportedFeature = 609,  // a method or encryption the module does not read
    InvalidSettings = 610,     // e.g. a part size below 64 KiB
    SomeFilesFailed = 611,     // extraction: at least one entry failed, the others were restored
    NotARegularFile = 612,     // a pipe, device or socket stands where the archive or a part should
};

QString describe(ZipResult result);

} // namespace quorin::zip
