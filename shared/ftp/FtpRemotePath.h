#pragma once
// A remote folder or file on an FTP server, given as text relative to the server's root.
// "/" and "\" both separate folders (the job editor writes "\" after a chosen folder), empty
// segments are ignored, and a remote file is simply the folder text followed by the file
// name, exactly as a job stores them. Segments go to the server percent-encoded; texts with
// control characters or "." / ".." segments are refused.
//
// Nothing here throws: a refused text gives a path that is not isValid(), with its problem().

#include <QString>
#include <QStringList>

namespace quorin {

class FtpRemotePath
{
public:
    // A folder: every segment is a folder name; an empty text is the root.
    static FtpRemotePath folder(const QString &text);
    // A file: the last segment is the file name, the ones before it folders.
    static FtpRemotePath file(const QString &text);
    // A file given as a job stores it: its folder text followed directly by its name.
    static FtpRemotePath file(const QString &folderText, const QString &fileName)
    {
        return file(folderText + fileName);
    }

    static bool hasControlCharacter(const QString &text);

    bool isValid() const { return m_problem.isEmpty(); }
    // Why the text cannot be used; empty when it can.
    QString problem() const { return m_problem; }

    const QStringList &folders() const { return m_folders; }
    const QString &fileName() const { return m_fileName; }
    bool isFile() const { return m_isFile; }

    // The path part of an ftp:// URL: "/%2F" (the server's root) and the encoded segments,
    // ending in "/" for a folder.
    QString urlPath() const;
    // "/folder/sub/name" for messages.
    QString display() const;

private:
    static FtpRemotePath parse(const QString &text, bool isFile);

    QStringList m_folders;
    QString m_fileName;
    bool m_isFile = false;
    QString m_problem;
};

} // namespace quorin
