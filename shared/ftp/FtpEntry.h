#pragma once
// One item of a remote folder listing.

#include <QDateTime>
#include <QString>

namespace quorin {

struct FtpEntry
{
    // Codes as the folder browser shows them: 0 a file; 1 and 2 are opened like folders.
    enum class Kind { File = 0, Folder = 1, Link = 2 };

    QString name;
    Kind kind = Kind::File;
    qint64 size = 0;
    QDateTime modified; // invalid when the server gave no usable time

    bool isFolderLike() const { return kind != Kind::File; }
    bool operator==(const FtpEntry &) const = default;
};

} // namespace quorin
