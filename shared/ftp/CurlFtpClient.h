#pragma once
// The FTP client on libcurl. The password goes to libcurl as an option only: it is never
// part of a URL, and every text this class returns is cleaned of it. Proxies from the
// environment are not used, and nothing but ftp:// is ever requested.

#include "ftp/FtpClient.h"

namespace quorin {

class CurlFtpClient final : public FtpClient
{
public:
    CurlFtpClient();
    explicit CurlFtpClient(const FtpSettings &settings);

    void setSettings(const FtpSettings &settings) override { m_settings = settings; }
    const FtpSettings &settings() const override { return m_settings; }

    FtpResult testConnection(QString *homeFolder = nullptr) override;
    FtpResult listFolder(const QString &remoteFolder, QList<FtpEntry> &entries) override;
    FtpResult upload(const QString &localPath, const QString &remotePath,
                     const FtpTransferControl &control = {}) override;
    FtpResult download(const QString &remotePath, const QString &localPath,
                       const FtpTransferControl &control = {}) override;
    FtpResult remoteFileSize(const QString &remotePath, qint64 &size,
                             const std::atomic_bool *abort = nullptr) override;

private:
    class Session;

    // Removes the password from a text meant for the caller.
    QString clean(const QString &text) const;
    FtpResult finish(FtpResult result) const;

    FtpSettings m_settings;
};

} // namespace quorin
