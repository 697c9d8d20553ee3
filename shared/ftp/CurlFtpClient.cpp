/*
 * Runs FTP operations through libcurl, with one short-lived Session per public call. Each call
 * first checks the settings, and the remote path where there is one, turning the host into URL
 * form and the port into plain digits. It then drives one easy handle through a multi handle in
 * steps of at most 100 ms, so an abort flag or a stall ends the request quickly. After each
 * request, failure() turns the CURLcode, together with the session's abort, stall and local-file
 * flags, into an FtpResult, and finish() masks the password in its text. Uploads go to a temporary
 * name, are checked by size and are then renamed. Downloads go through a QSaveFile that is
 * committed only when the size matches.
 */
#include "ftp/CurlFtpClient.h"

#include "ftp/FtpListingParser.h"
#include "ftp/FtpRemotePath.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorin {

namespace {

// Chooses the fallback message in failure() for codes with no mapping of their own; List also
// changes which path an access-denied message names.
enum class Operation { Connect, List, Upload, Download, Size };

// curl_global_init must run once in the process before any handle is created; call_once makes the
// first client constructor do it, even when clients are created on several threads.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl takes the response timeout and the low-speed time in whole seconds, so the value is
// rounded up and is never below 1. For example, 1500 ms gives (1500+999)/1000 = 2, and 0 ms gives
// 1.
long wholeSeconds(std::chrono::milliseconds ms)
{
    const auto seconds = (ms.count() + 999) / 1000;
    return long(seconds < 1 ? 1 : seconds);
}

// The host as it goes into a URL: IPv6 addresses in brackets, names in their ASCII form.
// Empty when the text cannot be a host.
QString urlHost(const QString &text)
{
    QString host = text.trimmed();
    // Strips brackets first, so "[::1]" and "::1" are handled alike.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return {};
    // A colon makes the text an IPv6 literal. Only hex digits, colons and dots are allowed (dots
    // for an embedded IPv4 tail), and the result is bracketed again, for example "::1" gives
    // "[::1]".
    if (host.contains(QLatin1Char(':'))) {
        for (const QChar c : host) {
            if (!c.isDigit() && !QStringLiteral("abcdefABCDEF:.").contains(c))
                return {};
        }
        return QLatin1Char('[') + host + QLatin1Char(']');
    }
    // toAce turns an international name into its ASCII form and gives an empty result when it
    // cannot.
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    if (ace.isEmpty())
        return {};
    // Only ASCII letters, digits, '.', '-' and '_' pass, so no other character can reach the URL
    // that perform() builds.
    for (const QChar c : ace) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') &&
            c != QLatin1Char('-') && c != QLatin1Char('_'))
            return {};
    }
    return ace;
}

} // namespace

// One libcurl handle set up for the client's settings. A session may run several requests;
// libcurl keeps the connection (and its login) between them.
class CurlFtpClient::Session
{
public:
    // m_settings is kept by reference, so the settings passed in must outlive the session; each
    // public method keeps them as a local declared before the session.
    Session(const FtpSettings &settings, QString hostForUrl, const FtpTransferControl *control)
        : m_settings(settings), m_host(std::move(hostForUrl)), m_control(control),
          m_curl(curl_easy_init(), &curl_easy_cleanup),
          m_multi(curl_multi_init(), &curl_multi_cleanup)
    {
        // An empty buffer lets detail() tell when libcurl wrote nothing and fall back to the
        // generic text.
        m_error[0] = '\0';
        // If either handle failed to start, no options are set; callers must check isValid()
        // before any other call.
        if (!m_curl || !m_multi)
            return;
        CURL *h = m_curl.get();
        // Limits the handle to FTP, whatever scheme a URL might carry.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        // Keeps libcurl from using signals for its timeouts, as needed when it runs on threads
        // other than the main one.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // never route through a proxy from the environment
        if (!settings.user.isEmpty()) {
            // Options only: the password never becomes part of a URL. libcurl keeps its own copy.
            const QByteArray user = settings.user.toUtf8();
            QByteArray password = settings.password.toUtf8();
            curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
            // Overwrites this function's copy of the password once libcurl has taken its own.
            password.fill('\0');
        }
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeout.count()));
        // One stall limit serves twice: as the wait for each server reply, and as the low-speed
        // rule (under 1 byte/s for that many seconds ends the transfer). A stallTimeout of 2500 ms
        // becomes 3 s for both.
        const long stall = wholeSeconds(settings.stallTimeout);
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
        // One CWD per folder level, so the session stands in the target folder, which is where
        // afterRequest's commands run.
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
        // A missing remote folder makes the request fail instead of being created.
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
        // The progress callback must be enabled even when nothing is reported, because it also
        // carries the abort and stall checks.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Session::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        // Header lines and bodies nobody asked for are dropped rather than printed.
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Session::onDiscard);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Session::onDiscard);
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool isValid() const { return m_curl && m_multi; }
    CURL *handle() const { return m_curl.get(); }
    bool aborted() const { return m_aborted; }
    bool stalled() const { return m_stalled; }

    // Every request reuses the same easy handle; the options set by upload(), sizeOnly() and
    // receiveInto() stay in force until they are changed again.
    CURLcode perform(const QString &urlPath)
    {
        const QByteArray url =
            "ftp://" + m_host.toLatin1() + ':' + m_settings.port.toLatin1() + urlPath.toLatin1();
        curl_easy_setopt(m_curl.get(), CURLOPT_URL, url.constData());
        // Resets per-request state so a previous request's error text, progress or byte count does
        // not carry over. m_lastDone = -1 makes the first progress call of the new request report.
        m_error[0] = '\0';
        m_lastDone = -1;
        m_movedBytes = -1;
        m_lastMove = std::chrono::steady_clock::now();
        // An abort raised before the call sends nothing at all.
        if (abortRequested())
            return CURLE_ABORTED_BY_CALLBACK;
        // The request runs in steps of at most AbortCheckInterval, so an abort is seen at once,
        // also while the server has not connected or answered yet (libcurl's progress callback
        // comes only about once a second then).
        CURL *h = m_curl.get();
        CURLM *multi = m_multi.get();
        if (const CURLMcode added = curl_multi_add_handle(multi, h); added != CURLM_OK)
            return multiFailure(added);
        CURLcode code = CURLE_OK;
        for (;;) {
            int running = 0;
            if (const CURLMcode step = curl_multi_perform(multi, &running); step != CURLM_OK) {
                code = multiFailure(step);
                break;
            }
            if (const std::optional<CURLcode> done = finished()) {
                code = *done;
                break;
            }
            // With no transfer running and no DONE message for this handle, the multi handle is in
            // a state the loop cannot leave, so this is reported as an internal error.
            if (running == 0) {
                code = multiFailure(CURLM_INTERNAL_ERROR);
                break;
            }
            if (abortRequested()) {
                code =
                    CURLE_ABORTED_BY_CALLBACK; // taking the handle out below closes the connection
                break;
            }
            // Sleeps until there is socket activity or at most AbortCheckInterval has passed, then
            // loops to check the result and the abort flag again.
            if (const CURLMcode waited =
                    curl_multi_poll(multi, nullptr, 0, int(AbortCheckInterval.count()), nullptr);
                waited != CURLM_OK) {
                code = multiFailure(waited);
                break;
            }
        }
        // The handle must leave the multi handle after every request, whatever the outcome, or the
        // next perform() could not add it again.
        curl_multi_remove_handle(multi, h);
        return code;
    }

    // libcurl's own words on the last failure.
    QString detail(CURLcode code) const
    {
        // The error buffer holds the specific text for this request and is preferred;
        // curl_easy_strerror only gives the generic meaning of the code.
        QString text = QString::fromUtf8(m_error).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        return text;
    }

    // m_total becomes the progress total when libcurl reports an upload total of 0. The file must
    // stay open until perform() returns.
    void upload(QFile *source, qint64 size)
    {
        m_source = source;
        m_total = size;
        curl_easy_setopt(m_curl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
        curl_easy_setopt(m_curl.get(), CURLOPT_READFUNCTION, &Session::onRead);
        curl_easy_setopt(m_curl.get(), CURLOPT_READDATA, this);
        m_uploading = true;
    }

    // The next request asks for the size of its file only.
    void sizeOnly()
    {
        // Undoes everything upload() set and, through NOBODY, makes the request ask only for the
        // size. It also stops progress reports for every later request of this session, since
        // nothing sets m_reportProgress back.
        curl_easy_setopt(m_curl.get(), CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(m_curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(-1));
        curl_easy_setopt(m_curl.get(), CURLOPT_READFUNCTION, nullptr);
        curl_easy_setopt(m_curl.get(), CURLOPT_READDATA, nullptr);
        curl_easy_setopt(m_curl.get(), CURLOPT_NOBODY, 1L);
        m_uploading = false;
        m_source = nullptr;
        m_reportProgress = false;
    }

    // Streams a received body into sink; a short or failed write ends the transfer and sets
    // sinkFailed.
    void receiveInto(QIODevice *sink)
    {
        m_sink = sink;
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEFUNCTION, &Session::onWrite);
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEDATA, this);
    }

    // Collects a received body in memory; onWrite prefers the buffer when a sink is also set.
    void receiveInto(QByteArray *buffer)
    {
        m_buffer = buffer;
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEFUNCTION, &Session::onWrite);
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEDATA, this);
    }

    bool sinkFailed() const { return m_sinkFailed; }
    bool sourceFailed() const { return m_sourceFailed; }

    // A request for urlPath that transfers nothing, followed by FTP commands sent in its
    // folder (the session changes into it first).
    CURLcode afterRequest(const QString &urlPath, const QStringList &commands)
    {
        // sizeOnly() makes the request itself move no body, so only the commands act on the
        // server.
        sizeOnly();
        std::vector<QByteArray> texts;
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr,
                                                                         &curl_slist_free_all);
        for (const QString &command : commands) {
            texts.push_back(command.toUtf8());
            // curl_slist_append copies the text and returns the head of the list, or null on
            // failure. On failure `list` still owns the old list and frees it.
            curl_slist *longer = curl_slist_append(list.get(), texts.back().constData());
            if (!longer)
                return CURLE_OUT_OF_MEMORY;
            // For a non-empty list the head returned is the same pointer, so resetting without
            // releasing first would free the list being kept.
            list.release();
            list.reset(longer);
        }
        // POSTQUOTE commands are sent after the request, in the folder the session changed into.
        curl_easy_setopt(m_curl.get(), CURLOPT_POSTQUOTE, list.get());
        const CURLcode code = perform(urlPath);
        // Cleared before the list is freed at return, so the handle keeps no dangling pointer and
        // later requests do not repeat the commands.
        curl_easy_setopt(m_curl.get(), CURLOPT_POSTQUOTE, nullptr);
        return code;
    }

private:
    static constexpr std::chrono::milliseconds AbortCheckInterval{100};

    // The result of this session's request once libcurl has finished it.
    std::optional<CURLcode> finished()
    {
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_curl.get())
                return message->data.result;
        }
        return std::nullopt;
    }

    CURLcode multiFailure(CURLMcode code)
    {
        // The multi error text goes into the error buffer, so detail() shows it.
        qstrncpy(m_error, curl_multi_strerror(code), CURL_ERROR_SIZE);
        // There are only two outcomes: out of memory, or CURLE_FAILED_INIT, which failure() words
        // with the operation's fallback message.
        return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    }

    bool abortRequested()
    {
        // The flag sticks once seen. With no control or no abort pointer, a request is never
        // aborted this way.
        if (m_control && m_control->abort && m_control->abort->load())
            m_aborted = true;
        return m_aborted;
    }

    // Returning nonzero makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, both for an
    // abort and for a stall.
    static int onProgress(void *data, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow)
    {
        auto *self = static_cast<Session *>(data);
        if (self->abortRequested())
            return 1;
        if (self->stalledNow(qint64(dlNow) + qint64(ulNow)))
            return 1;
        if (self->m_reportProgress && self->m_control && self->m_control->progress) {
            // An upload reports sent bytes against libcurl's total, or m_total when that is 0. A
            // download reports received bytes against libcurl's total, or -1 when unknown.
            const qint64 done = self->m_uploading ? qint64(ulNow) : qint64(dlNow);
            qint64 total = self->m_uploading ? (ulTotal > 0 ? qint64(ulTotal) : self->m_total)
                                             : (dlTotal > 0 ? qint64(dlTotal) : -1);
            // libcurl calls repeatedly with the same numbers, so only a change is passed on.
            if (done != self->m_lastDone || total != self->m_lastTotal) {
                self->m_lastDone = done;
                self->m_lastTotal = total;
                self->m_control->progress(done, total);
            }
        }
        return 0;
    }

    // libcurl's low-speed check averages over several seconds, so a transfer that stops
    // after a burst would run on well past the limit. Once bytes have moved, a standstill
    // as long as the stall limit ends the transfer here. (Before the first byte, libcurl's
    // own limits apply: they see a speed of zero at once.)
    bool stalledNow(qint64 moved)
    {
        const auto now = std::chrono::steady_clock::now();
        // Any change in the byte count restarts the standstill clock; the first call after
        // perform() always counts as a change, because m_movedBytes starts at -1.
        if (moved != m_movedBytes) {
            m_movedBytes = moved;
            m_lastMove = now;
            return false;
        }
        // Example: with a 30000 ms limit, if the count stays at 5000 bytes from 12:00:00, the call
        // at 12:00:30 or later marks the stall. The flag then stays set.
        if (moved > 0 && now - m_lastMove >= m_settings.stallTimeout)
            m_stalled = true;
        return m_stalled;
    }

    static size_t onRead(char *buffer, size_t size, size_t count, void *data)
    {
        auto *self = static_cast<Session *>(data);
        if (self->abortRequested())
            return CURL_READFUNC_ABORT;
        // 0 bytes at end of file tells libcurl the upload body is complete.
        const qint64 got = self->m_source->read(buffer, qint64(size * count));
        // A read error aborts the transfer and records sourceFailed, so the cause stays known.
        if (got < 0) {
            self->m_sourceFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    // Reports every byte as taken, so unwanted output neither fails nor gets printed.
    static size_t onDiscard(char *, size_t size, size_t count, void *) { return size * count; }

    static size_t onWrite(char *bytes, size_t size, size_t count, void *data)
    {
        auto *self = static_cast<Session *>(data);
        const size_t length = size * count;
        // Returning fewer bytes than given makes libcurl fail the transfer.
        if (self->abortRequested())
            return 0;
        if (self->m_buffer) {
            self->m_buffer->append(bytes, qsizetype(length));
            return length;
        }
        // A missing sink or a short write both count as a local write failure.
        if (!self->m_sink || self->m_sink->write(bytes, qint64(length)) != qint64(length)) {
            self->m_sinkFailed = true;
            return 0;
        }
        return length;
    }

    const FtpSettings &m_settings;
    QString m_host;
    const FtpTransferControl *m_control;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> m_curl;
    // Holds the connection between the session's requests; goes before the handle it ran.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> m_multi;
    // libcurl writes into this buffer through the pointer it was given, so a Session must stay
    // where it was built; copying is deleted.
    char m_error[CURL_ERROR_SIZE];
    QFile *m_source = nullptr;
    QIODevice *m_sink = nullptr;
    QByteArray *m_buffer = nullptr;
    qint64 m_total = -1;
    qint64 m_lastDone = -1;
    // Starts at -2, not -1, so the first report is sent even when the total is unknown (-1).
    qint64 m_lastTotal = -2;
    bool m_uploading = false;
    bool m_reportProgress = true;
    bool m_aborted = false;
    bool m_stalled = false;
    qint64 m_movedBytes = -1;
    std::chrono::steady_clock::time_point m_lastMove;
    bool m_sinkFailed = false;
    bool m_sourceFailed = false;
};

namespace {

// What failure() needs to word its message; remote is null for a connection test.
struct Context
{
    Operation operation;
    const FtpSettings &settings;
    const FtpRemotePath *remote = nullptr;
    QString localPath;
};

// For a file path, names the folder part, because an access-denied error there comes from changing
// into the folder.
QString remoteFolderText(const Context &c)
{
    if (!c.remote)
        return QStringLiteral("/");
    FtpRemotePath folder = FtpRemotePath::folder(c.remote->folders().join(QLatin1Char('/')));
    return folder.display();
}

// Session state that the CURLcode alone does not show, such as a stall that surfaced as
// CURLE_ABORTED_BY_CALLBACK.
struct Flags
{
    bool aborted = false;
    bool stalled = false;
    bool sinkFailed = false;
    bool sourceFailed = false;
};

// Checks run in a fixed order: stall, abort, local write, local read, then the code. Codes with no
// case of their own keep TransferFailed, except in a connection test, and listFolder relies on
// that status to decide when to retry.
FtpResult failure(CURLcode code, const Context &c, const QString &detail, Flags flags = {})
{
    const QString host = c.settings.host.trimmed();
    const QString user = c.settings.user.isEmpty() ? QStringLiteral("anonymous") : c.settings.user;
    const QString remote = c.remote ? c.remote->display() : QStringLiteral("/");
    FtpStatus status = FtpStatus::TransferFailed;
    QString text;

    // Checked first, because a stall ends the transfer through the progress callback and so
    // arrives with the abort code.
    if (flags.stalled) {
        return {
            FtpStatus::TimedOut,
            QStringLiteral(
                "The FTP server %1 on port %2 did not answer in time (the transfer stood still for "
                "%3 ms).")
                .arg(host, c.settings.port)
                .arg(c.settings.stallTimeout.count())};
    }
    if (flags.aborted || code == CURLE_ABORTED_BY_CALLBACK)
        return {FtpStatus::Aborted, QStringLiteral("The FTP transfer was aborted.")};
    if (flags.sinkFailed)
        return {FtpStatus::LocalFileError,
                QStringLiteral("Cannot write the local file \"%1\".").arg(c.localPath)};
    if (flags.sourceFailed)
        return {FtpStatus::LocalFileError,
                QStringLiteral("Cannot read the local file \"%1\".").arg(c.localPath)};
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        status = FtpStatus::CannotConnect;
        text = QStringLiteral("Cannot connect to the FTP server %1 on port %2.")
                   .arg(host, c.settings.port);
        break;
    case CURLE_LOGIN_DENIED:
        status = FtpStatus::LoginRefused;
        text =
            QStringLiteral("The FTP server %1 refused the login of user \"%2\".").arg(host, user);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        status = FtpStatus::TimedOut;
        text = QStringLiteral("The FTP server %1 on port %2 did not answer in time.")
                   .arg(host, c.settings.port);
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
        status = FtpStatus::RemoteFolderMissing;
        text = QStringLiteral("The remote folder \"%1\" does not exist or cannot be opened.")
                   .arg(c.operation == Operation::List ? remote : remoteFolderText(c));
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        status = FtpStatus::RemoteFileMissing;
        text = QStringLiteral("The remote file \"%1\" does not exist.").arg(remote);
        break;
    case CURLE_READ_ERROR:
        status = FtpStatus::LocalFileError;
        text = QStringLiteral("Cannot read the local file \"%1\".").arg(c.localPath);
        break;
    case CURLE_WRITE_ERROR:
        status = FtpStatus::LocalFileError;
        text = QStringLiteral("Cannot write the local file \"%1\".").arg(c.localPath);
        break;
    default:
        switch (c.operation) {
        case Operation::Connect:
            status = FtpStatus::CannotConnect;
            text = QStringLiteral("Cannot connect to the FTP server %1 on port %2.")
                       .arg(host, c.settings.port);
            break;
        case Operation::List:
            text = QStringLiteral("Listing the remote folder \"%1\" failed.").arg(remote);
            break;
        case Operation::Upload:
            text = QStringLiteral("Uploading \"%1\" to \"%2\" failed.").arg(c.localPath, remote);
            break;
        case Operation::Download:
            text = QStringLiteral("Downloading \"%1\" to \"%2\" failed.").arg(remote, c.localPath);
            break;
        case Operation::Size:
            text = QStringLiteral("Reading the size of the remote file \"%1\" failed.").arg(remote);
            break;
        }
        break;
    }
    // libcurl's detail is appended in parentheses; finish() later masks any password in it.
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return {status, text};
}

// Checks the settings before anything is sent. On success `host` is the host as it goes
// into a URL and `normalized` the settings with the port as plain digits.
FtpResult checkSettings(const FtpSettings &settings, QString &host, FtpSettings &normalized)
{
    // Relies on an empty problem() meaning portNumber() holds a value, which is dereferenced
    // below.
    const QString problem = settings.problem();
    if (!problem.isEmpty())
        return {FtpStatus::InvalidSettings, problem};
    host = urlHost(settings.host);
    if (host.isEmpty())
        return {
            FtpStatus::InvalidSettings,
            QStringLiteral("\"%1\" is not a valid FTP server name.").arg(settings.host.trimmed())};
    normalized = settings;
    normalized.port = QString::number(*settings.portNumber());
    return FtpResult::success();
}

// The checks an operation on one remote path starts with: the settings, then the path.
FtpResult checkRequest(const FtpSettings &settings, const FtpRemotePath &remote, QString &host,
                       FtpSettings &normalized)
{
    // The settings are checked before the path, so bad settings are reported even when the path is
    // bad too.
    if (FtpResult checked = checkSettings(settings, host, normalized); !checked.ok())
        return checked;
    if (!remote.isValid())
        return {FtpStatus::InvalidPath, remote.problem()};
    return FtpResult::success();
}

// Used when the easy or multi handle could not be created.
FtpResult libraryUnavailable()
{
    return {FtpStatus::CannotConnect, QStringLiteral("The FTP library cannot be started.")};
}

} // namespace

CurlFtpClient::CurlFtpClient()
{
    initialiseCurlOnce();
}

CurlFtpClient::CurlFtpClient(const FtpSettings &settings) : m_settings(settings)
{
    initialiseCurlOnce();
}

QString CurlFtpClient::clean(const QString &text) const
{
    // With no password there is nothing to mask; replacing an empty string would put the mask
    // between every character.
    if (m_settings.password.isEmpty())
        return text;
    QString out = text;
    const QString mask = QStringLiteral("****");
    out.replace(m_settings.password, mask);
    // Also masks the percent-encoded form, without regard to case, since the hex digits may appear
    // in either case.
    out.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_settings.password)), mask,
                Qt::CaseInsensitive);
    return out;
}

// Every failure result a public method returns goes through here, so no message shows the
// password.
FtpResult CurlFtpClient::finish(FtpResult result) const
{
    result.text = clean(result.text);
    return result;
}

FtpResult CurlFtpClient::testConnection(QString *homeFolder)
{
    QString host;
    FtpSettings settings;
    if (FtpResult checked = checkSettings(m_settings, host, settings); !checked.ok())
        return finish(checked);
    Session session(settings, host, nullptr);
    if (!session.isValid())
        return finish(libraryUnavailable());
    // NOBODY on "/" connects and logs in without transferring anything; no control is passed, so
    // this test cannot be aborted.
    curl_easy_setopt(session.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode code = session.perform(QStringLiteral("/"));
    const Context context{Operation::Connect, settings, nullptr, {}};
    if (code != CURLE_OK)
        return finish(failure(code, context, session.detail(code)));
    if (homeFolder) {
        char *entry = nullptr;
        // libcurl's entry path is the folder the server put the login in; without it the home
        // folder is given as "/".
        if (curl_easy_getinfo(session.handle(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK &&
            entry)
            *homeFolder = QString::fromUtf8(entry);
        else
            *homeFolder = QStringLiteral("/");
    }
    return FtpResult::success();
}

FtpResult CurlFtpClient::listFolder(const QString &remoteFolder, QList<FtpEntry> &entries)
{
    entries.clear();
    const FtpRemotePath remote = FtpRemotePath::folder(remoteFolder);
    QString host;
    FtpSettings settings;
    if (FtpResult checked = checkRequest(m_settings, remote, host, settings); !checked.ok())
        return finish(checked);
    Session session(settings, host, nullptr);
    if (!session.isValid())
        return finish(libraryUnavailable());
    const Context context{Operation::List, settings, &remote, {}};

    QByteArray listing;
    session.receiveInto(&listing);
    // Asks for the MLSD listing instead of the default LIST.
    curl_easy_setopt(session.handle(), CURLOPT_CUSTOMREQUEST, "MLSD");
    CURLcode code = session.perform(remote.urlPath());
    FtpListingParser::Format format = FtpListingParser::Format::Mlsd;
    if (code != CURLE_OK) {
        FtpResult first = failure(code, context, session.detail(code));
        // Only TransferFailed, the status for codes with no mapping of their own, counts as "MLSD
        // not understood". Connection, login and folder errors are returned at once.
        if (first.status != FtpStatus::TransferFailed)
            return finish(first);
        // The server does not know MLSD: ask again with the classic LIST on the same connection.
        listing.clear();
        // Resetting the custom request makes libcurl send its default LIST; the partial MLSD data
        // was cleared first.
        curl_easy_setopt(session.handle(), CURLOPT_CUSTOMREQUEST, nullptr);
        code = session.perform(remote.urlPath());
        format = FtpListingParser::Format::List;
        if (code != CURLE_OK)
            return finish(failure(code, context, session.detail(code)));
    }
    entries = FtpListingParser::parse(listing, format);
    return FtpResult::success();
}

FtpResult CurlFtpClient::upload(const QString &localPath, const QString &remotePath,
                                const FtpTransferControl &control)
{
    const FtpRemotePath remote = FtpRemotePath::file(remotePath);
    QString host;
    FtpSettings settings;
    if (FtpResult checked = checkRequest(m_settings, remote, host, settings); !checked.ok())
        return finish(checked);
    const Context context{Operation::Upload, settings, &remote, localPath};

    QFile source(localPath);
    // A folder or other non-file fails here even if it could be opened.
    if (!QFileInfo(localPath).isFile() || !source.open(QIODevice::ReadOnly))
        return finish({FtpStatus::LocalFileError,
                       QStringLiteral("Cannot read the local file \"%1\".").arg(localPath)});
    // The size at open time is what the server's copy must match after the upload.
    const qint64 localSize = source.size();

    // The bytes go to a temporary name beside the target and take the target's name only
    // once the server holds all of them, so a broken upload never replaces the copy that is
    // there (an archive without a time stamp has the same remote name every run).
    const FtpRemotePath partial = FtpRemotePath::file(remotePath + QStringLiteral(".quorin-part"));
    if (!partial.isValid())
        return finish({FtpStatus::InvalidPath, partial.problem()});

    Session session(settings, host, &control);
    if (!session.isValid())
        return finish(libraryUnavailable());
    // A failed upload takes away what the server holds under the temporary name, where the
    // server allows (a server that stopped answering is not asked again); the upload's own
    // failure is what the caller hears either way.
    const auto failedUpload = [&](FtpResult result, CURLcode code) {
        if (!session.stalled() && code != CURLE_OPERATION_TIMEDOUT &&
            code != CURLE_COULDNT_CONNECT && code != CURLE_LOGIN_DENIED)
            session.afterRequest(partial.urlPath(), {QStringLiteral("DELE ") + partial.fileName()});
        return finish(std::move(result));
    };
    session.upload(&source, localSize);
    CURLcode code = session.perform(partial.urlPath());
    // sinkFailed stays false because an upload receives no body.
    if (code != CURLE_OK)
        return failedUpload(
            failure(code, context, session.detail(code),
                    {session.aborted(), session.stalled(), false, session.sourceFailed()}),
            code);

    // A part counts as stored only when the server holds all of its bytes.
    session.sizeOnly();
    code = session.perform(partial.urlPath());
    curl_off_t remoteSize = -1;
    if (code == CURLE_OK)
        curl_easy_getinfo(session.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remoteSize);
    // A "not found" answer is not returned here: remoteSize stays -1 and the check below reports
    // SizeMismatch.
    if (code != CURLE_OK && code != CURLE_REMOTE_FILE_NOT_FOUND)
        return failedUpload(failure(code, context, session.detail(code),
                                    {session.aborted(), session.stalled(), false, false}),
                            code);
    // CURLE_OK is passed so that the temporary file is still deleted.
    if (remoteSize < 0)
        return failedUpload(
            {FtpStatus::SizeMismatch,
             QStringLiteral(
                 "The FTP server did not report the size of \"%1\" after the upload, so the "
                 "upload cannot be confirmed.")
                 .arg(remote.display())},
            CURLE_OK);
    // Example: a 1000-byte local file with 600 bytes on the server gives "holds 600 bytes ... but
    // ... has 1000 bytes".
    if (qint64(remoteSize) != localSize)
        return failedUpload(
            {FtpStatus::SizeMismatch,
             QStringLiteral("The FTP server holds %1 bytes of \"%2\", but \"%3\" has %4 bytes.")
                 .arg(qint64(remoteSize))
                 .arg(remote.display(), localPath)
                 .arg(localSize)},
            CURLE_OK);

    // Rename in the target's folder (the session changes into it before its commands).
    code = session.afterRequest(partial.urlPath(), {QStringLiteral("RNFR ") + partial.fileName(),
                                                    QStringLiteral("RNTO ") + remote.fileName()});
    if (code != CURLE_OK)
        return failedUpload(failure(code, context, session.detail(code),
                                    {session.aborted(), session.stalled(), false, false}),
                            code);
    return FtpResult::success();
}

FtpResult CurlFtpClient::download(const QString &remotePath, const QString &localPath,
                                  const FtpTransferControl &control)
{
    const FtpRemotePath remote = FtpRemotePath::file(remotePath);
    QString host;
    FtpSettings settings;
    if (FtpResult checked = checkRequest(m_settings, remote, host, settings); !checked.ok())
        return finish(checked);
    const Context context{Operation::Download, settings, &remote, localPath};

    // QSaveFile writes to a temporary file; the local path changes only on commit().
    QSaveFile sink(localPath);
    if (!sink.open(QIODevice::WriteOnly))
        return finish({FtpStatus::LocalFileError,
                       QStringLiteral("Cannot write the local file \"%1\".").arg(localPath)});

    Session session(settings, host, &control);
    if (!session.isValid())
        return finish(libraryUnavailable());
    session.receiveInto(&sink);
    const CURLcode code = session.perform(remote.urlPath());
    if (code != CURLE_OK) {
        // Throws away what was received, so an existing local file stays as it was.
        sink.cancelWriting();
        return finish(failure(code, context, session.detail(code),
                              {session.aborted(), session.stalled(), session.sinkFailed(), false}));
    }
    curl_off_t expected = -1;
    curl_easy_getinfo(session.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    // A size of -1 means the server gave none, and the check is skipped. Example: 1024 bytes
    // written of 2048 expected gives "ended after 1024 of 2048 bytes".
    if (expected >= 0 && sink.size() != qint64(expected)) {
        sink.cancelWriting();
        return finish({FtpStatus::TransferFailed,
                       QStringLiteral("Downloading \"%1\" ended after %2 of %3 bytes.")
                           .arg(remote.display())
                           .arg(sink.size())
                           .arg(qint64(expected))});
    }
    if (!sink.commit())
        return finish({FtpStatus::LocalFileError,
                       QStringLiteral("Cannot write the local file \"%1\".").arg(localPath)});
    return FtpResult::success();
}

FtpResult CurlFtpClient::remoteFileSize(const QString &remotePath, qint64 &size,
                                        const std::atomic_bool *abort)
{
    // Set first, so every failure path leaves size at -1.
    size = -1;
    const FtpRemotePath remote = FtpRemotePath::file(remotePath);
    QString host;
    FtpSettings settings;
    if (FtpResult checked = checkRequest(m_settings, remote, host, settings); !checked.ok())
        return finish(checked);
    const Context context{Operation::Size, settings, &remote, {}};

    // The control gets only the caller's abort flag, which may be null.
    FtpTransferControl control;
    control.abort = abort;
    Session session(settings, host, &control);
    if (!session.isValid())
        return finish(libraryUnavailable());
    curl_easy_setopt(session.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode code = session.perform(remote.urlPath());
    if (code != CURLE_OK)
        return finish(failure(code, context, session.detail(code)));
    curl_off_t length = -1;
    curl_easy_getinfo(session.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // With no size in the reply, the file is treated as missing rather than as empty.
    if (length < 0)
        return finish(
            {FtpStatus::RemoteFileMissing,
             QStringLiteral("The FTP server reports no size for \"%1\"; the file may not exist.")
                 .arg(remote.display())});
    size = qint64(length);
    return FtpResult::success();
}

} // namespace quorin
