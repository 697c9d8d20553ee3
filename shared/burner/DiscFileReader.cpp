/*
 * Copies one file out of a disc's last session into a local file without mounting anything.
 * CopyFileFromDisc makes sure the shared burn libraries are running. copyFile then grabs the
 * drive, reads the session's tree, looks the file up by its disc path and hands its stream to
 * copyStream, which writes it into a QSaveFile that is committed only after the last byte. The
 * drive, the image and the save file are locals of copyFile, so the image is released before the
 * drive is let go. Library messages are drained after each attempt, whether it worked or not.
 */
#include "burner/DiscFileReader.h"

#include "burner/BurnLibrary.h"
#include "burner/GrabbedDrive.h"

#include <QFile>
#include <QSaveFile>

#include <vector>

namespace quorin {

namespace {

using namespace burner_detail;

// 1 MiB per read; each read gets one abort check and at most one progress call.
constexpr int ChunkBytes = 1 << 20;

struct StreamCloser
{
    void operator()(IsoStream *stream) const { iso_stream_close(stream); }
};

// The session's tree of the grabbed drive; null when the disc holds none.
std::unique_ptr<IsoImage, ImageReleaser> readSession(burn_drive *drive)
{
    isoburn_read_opts *rawOpts = nullptr;
    if (isoburn_ropt_new(&rawOpts, 0) <= 0)
        return nullptr;
    std::unique_ptr<isoburn_read_opts, ReadOptsDeleter> opts(rawOpts);
    isoburn_ropt_set_extensions(opts.get(),
                                isoburn_ropt_noacl | isoburn_ropt_noea | isoburn_ropt_noaaip);
    IsoImage *image = nullptr;
    if (isoburn_read_image(drive, opts.get(), &image) <= 0 || !image)
        return nullptr;
    return std::unique_ptr<IsoImage, ImageReleaser>(image);
}

// Every byte of the stream into the file; an empty answer when all arrived.
std::optional<QString> copyStream(IsoStream *stream, QSaveFile &out, const DiscFileCopy &copy)
{
    if (iso_stream_open(stream) < 0)
        return QStringLiteral("Cannot read %1 on the disc.").arg(copy.discPath);
    // From here on, every return closes the stream; a failed open returns before this and closes
    // nothing.
    std::unique_ptr<IsoStream, StreamCloser> open(stream);
    const qint64 total = qint64(iso_stream_get_size(stream));
    std::vector<char> buffer(ChunkBytes);
    qint64 done = 0;
    // A zero-size file skips the loop and ends as an empty committed file. Example: a 2.5 MiB file
    // takes three reads, reporting (1048576, 2621440), (2097152, 2621440), then (2621440,
    // 2621440).
    while (done < total) {
        if (copy.abort && copy.abort->load())
            return QStringLiteral("Copying %1 from the disc was stopped.").arg(copy.discPath);
        // A short read is fine, since the loop runs until done reaches total; a zero or negative
        // result ends the copy with an error rather than looping forever.
        const int got = iso_stream_read(stream, buffer.data(), buffer.size());
        if (got <= 0)
            return QStringLiteral("Cannot read %1 on the disc.").arg(copy.discPath);
        if (out.write(buffer.data(), got) != got)
            return QStringLiteral("Cannot write %1: %2").arg(copy.localPath, out.errorString());
        done += got;
        if (copy.progress)
            copy.progress(done, total);
    }
    return std::nullopt;
}

// The copy itself, with the libraries started.
std::optional<QString> copyFile(const DiscFileCopy &copy)
{
    QString error;
    const auto grabbed = GrabbedDrive::grab(copy.driveText, &error);
    if (!grabbed)
        return error;
    // Declared after grabbed, so it is destroyed first and the image is released while the drive
    // is still held.
    const auto image = readSession(grabbed->drive());
    if (!image)
        return QStringLiteral("There is no readable disc in the drive %1.").arg(copy.driveText);
    IsoNode *node = nullptr;
    const QByteArray path = QFile::encodeName(copy.discPath);
    // The lookup must yield a regular file: a missing path and a folder both give the same "holds
    // no file" message.
    if (iso_tree_path_to_node(image.get(), path.constData(), &node) != 1 || !node ||
        iso_node_get_type(node) != LIBISO_FILE)
        return QStringLiteral("The disc in the drive %1 holds no file %2.")
            .arg(copy.driveText, copy.discPath);
    QSaveFile out(copy.localPath);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(copy.localPath, out.errorString());
    if (auto failed =
            copyStream(iso_file_get_stream(reinterpret_cast<IsoFile *>(node)), out, copy)) {
        // Discards the temporary file, so an older file at localPath stays as it was.
        out.cancelWriting();
        return failed;
    }
    if (!out.commit())
        return QStringLiteral("Cannot write %1: %2").arg(copy.localPath, out.errorString());
    return std::nullopt;
}

} // namespace

std::optional<QString> CopyFileFromDisc(const DiscFileCopy &copy)
{
    const auto library = BurnLibrary::shared();
    if (!library)
        return BurnLibrary::startError();
    const std::optional<QString> failed = copyFile(copy);
    library->collect(); // the libraries' own messages go: the answer says what went wrong
    library->takeMessages();
    return failed;
}

} // namespace quorin
