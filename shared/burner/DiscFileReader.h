#pragma once
// Copies one file off the last session of a disc (a real drive, or a "stdio:" image file that
// stands in for one) without mounting it. The copy is written under a temporary name beside
// localPath and takes that name only once every byte was read; an earlier file of that name is
// replaced only then. Stop (abort) ends the copy between blocks and removes the temporary file.
//
// Nothing here throws: the answer is empty on success, else a message for the user and the log.

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace quorin {

struct DiscFileCopy
{
    QString driveText; // "/dev/sr0" or "stdio:/path/image.iso"
    QString discPath;  // "/backup/Docs.FULL.zip"
    QString localPath; // where the copy goes
    const std::atomic<bool> *abort = nullptr;
    std::function<void(qint64 done, qint64 total)> progress;
};

std::optional<QString> CopyFileFromDisc(const DiscFileCopy &copy);

} // namespace quorin
