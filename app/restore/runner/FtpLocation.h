#pragma once
// The location of a set the engine stored on an FTP server, as the catalog hands it back:
// six fields joined by "|": the archive's file name, host, port, user, password (in clear
// here) and the remote folder, whose text is followed directly by a file's name to name the
// file on the server. Only the password may hold "|": it is everything between the fourth "|"
// and the last one.
//
// Nothing here throws: parse names what makes a text unusable, never quoting the password.

#include "ftp/FtpSettings.h"

#include <QString>

#include <optional>

namespace quorin::restore {

struct FtpLocation
{
    QString fileName; // a plain file name: no folder, never "." or ".."
    QString host;
    QString port; // 1 to 65535; empty means 21
    QString user;
    QString password;
    QString folder;

    // std::nullopt, with the reason in *problem, for a text that is not a usable location.
    static std::optional<FtpLocation> parse(const QString &text, QString *problem);

    FtpSettings settings() const;
    // The server's name for a file of the set (the archive or one of its parts).
    QString remotePathOf(const QString &name) const { return folder + name; }

    // A name that can be the name of a file in a folder of ours.
    static bool isPlainFileName(const QString &name);
};

} // namespace quorin::restore
