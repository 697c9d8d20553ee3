#include "zip/ZipPieceWork.h"

#include "zip/ZipPieceCoder.h"
#include "zip/ZipPlanner.h"
#include "zip/ZipWriterEntry.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quorin::zip {

using namespace format;

namespace {

// A link's contents, handed to the pieces as a file's would be.
class BytesSource : public ZipSourceFile
{
public:
    explicit BytesSource(const QByteArray &bytes) : m_bytes(bytes) {}
    std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) override
    {
        const std::int64_t n =
            std::clamp<std::int64_t>(m_bytes.size() - offset, 0, std::max<std::int64_t>(size, 0));
        std::memcpy(data, m_bytes.constData() + offset, static_cast<std::size_t>(n));
        return n;
    }

private:
    const QByteArray &m_bytes;
};

} // namespace

ZipPieceWork::ZipPieceWork(const ZipWriterSettings &settings, ZipSourceOpener &opener,
                           ZipPiecePool &pool, const ZipStopToken &stop, ZipPlanner &planner)
    : m_settings(settings), m_opener(opener), m_pool(pool), m_stop(stop), m_planner(planner),
      m_password(settings.password.toUtf8())
{}

void ZipPieceWork::lookAhead(std::size_t batch)
{
    m_planner.lookBatch(batch);
}

void ZipPieceWork::process(Piece &piece, ZipPieceCoder &coder, QByteArray &smallInput,
                           ZipSourceFolder &folder)
{
    Entry &entry = *piece.entry;
    ZipSourceFile *file = nullptr;
    std::unique_ptr<ZipSourceFile> own; // a one-piece entry's file, opened without holding the lock
    if (entry.kind == Entry::Kind::Link) {
        // Its contents were read when it was planned; nothing is opened through it.
        own = std::make_unique<BytesSource>(entry.linkTarget);
        file = own.get();
    } else if (!entry.inPieces) {
        if (!m_stop.stopped())
            own = m_opener.openIn(folder, entry.sourcePath, entry.plannedSize);
        if (own)
            file = own.get();
        else
            piece.failed = true;
    } else {
        // The pieces of a large file share one open file.
        std::lock_guard guard(m_pool.lock());
        if (!entry.failed && !entry.openTried && !m_stop.stopped()) {
            entry.openTried = true;
            entry.file = m_opener.openIn(folder, entry.sourcePath, entry.plannedSize);
            if (!entry.file)
                entry.failed = true;
        }
        if (entry.failed || m_stop.stopped())
            piece.failed = true;
        else
            file = entry.file.get();
    }

    // The last piece reads one byte more to notice a file that grew. A large piece is read
    // into a pooled buffer, given back once the piece is done with it: the worker itself keeps
    // only what small files need.
    const std::int64_t want = static_cast<std::int64_t>(piece.length) + (piece.last ? 1 : 0);
    QByteArray pooledInput;
    if (m_pool.pooled(piece.length) && !piece.failed)
        pooledInput = m_pool.buffers().take();
    QByteArray &input = m_pool.pooled(piece.length) ? pooledInput : smallInput;
    bool changed = false;
    if (!piece.failed) {
        if (input.capacity() < want) {
            // Exactly what the piece needs: growing by resize() would take up to twice that.
            input = QByteArray();
            input.reserve(want);
        }
        input.resize(want);
        const std::int64_t got =
            file->readAt(static_cast<std::int64_t>(piece.offset), input.data(), want);
        if (got < 0) {
            piece.failed = true;
        } else {
            input.resize(std::min<std::int64_t>(got, static_cast<std::int64_t>(piece.length)));
            changed = got != static_cast<std::int64_t>(piece.length);
        }
    }
    // A file of one piece is read in full: the open file is compared with the look here.
    if (own && entry.kind == Entry::Kind::File && !piece.failed &&
        !entry.looked.matches(*own, entry.plannedSize))
        changed = true;
    own.reset();
    if (piece.failed)
        input.resize(0);
    piece.readBytes = static_cast<std::uint64_t>(input.size());
    if (!piece.failed)
        piece.crc = libdeflate_crc32(0, input.constData(), static_cast<std::size_t>(input.size()));

    const std::uint16_t method = entry.record.actualMethod;
    std::unique_ptr<ZipSourceFile> lastReader; // of a large file: every piece of it is read
    {
        std::lock_guard guard(m_pool.lock());
        if (piece.failed)
            entry.failed = true;
        if (changed)
            entry.changed = true;
        if (++entry.piecesRead == entry.pieceCount)
            lastReader = std::move(entry.file);
    }
    // The pieces are read in any order (the last may be read first): once the last reader is
    // done, the open file is compared with the look, before this piece is done and so before
    // the writer looks at the entry.
    if (lastReader) {
        changed = !entry.looked.matches(*lastReader, entry.plannedSize);
        lastReader.reset();
        if (changed) {
            std::lock_guard guard(m_pool.lock());
            entry.changed = true;
        }
    }

    bool ok = !piece.failed && !m_stop.stopped();
    if (!ok)
        piece.failed = true;
    piece.method = method;
    if (ok) {
        const auto *data = input.constData();
        const auto size = static_cast<std::size_t>(input.size());
        bool stored = method == MethodStore;
        if (method == MethodDeflate) {
            if (m_pool.pooled(piece.length))
                piece.out = m_pool.buffers().take();
            if (entry.inPieces)
                coder.deflatePiece(data, size, piece.last, piece.out);
            else
                stored = !coder.deflateWhole(data, size, piece.out);
            if (!m_pool.pooled(piece.length) && piece.out.capacity() > ZipPiecePool::KeptOutput)
                piece.out.squeeze(); // it waits its turn to be written: hold only what it needs
        } else if (method == MethodBzip2) {
            // A piece of a large file becomes a one-block stream, joined in order later.
            piece.out.clear();
            ok = ZipPieceCoder::bzip2(data, size, piece.out);
            stored = ok && !entry.inPieces && piece.out.size() >= input.size();
        }
        if (ok && stored) {
            // Store, or a whole entry that does not get smaller: kept as it is.
            piece.method = MethodStore;
            m_pool.buffers().giveBack(piece.out);
            piece.out = std::move(input);
            input = QByteArray();
        }
        if (!ok)
            piece.failed = true;
    }
    m_pool.buffers().giveBack(pooledInput);

    const bool sequential =
        m_settings.encryption != ZipEncryption::None || (entry.inPieces && method == MethodBzip2);
    std::unique_lock lock(m_pool.lock());
    piece.compressed = true;
    if (piece.failed)
        entry.failed = true;
    if (!sequential) {
        m_pool.finish(piece, lock);
        return;
    }
    // The stage that runs piece after piece: whoever finishes the piece that is next in line
    // runs it, and goes on with the following pieces that are ready.
    if (entry.sequentialBusy || entry.nextSequential != piece.index)
        return;
    entry.sequentialBusy = true;
    for (;;) {
        Piece &next = entry.pieceCount == 1
                          ? piece
                          : *entry.pieces[static_cast<std::size_t>(entry.nextSequential)];
        const bool failed = entry.failed || next.failed || m_pool.closing() || m_stop.stopped();
        lock.unlock();
        if (!failed) {
            try {
                sequentialStage(next);
            } catch (...) {
                // Nothing may leave a worker thread: the piece fails and its file is skipped.
                next.failed = true;
            }
        }
        lock.lock();
        if (failed)
            next.failed = true; // never handed on unencrypted
        if (next.failed)
            entry.failed = true;
        ++entry.nextSequential;
        const auto index = static_cast<std::size_t>(entry.nextSequential);
        const bool more = index < static_cast<std::size_t>(entry.pieceCount) &&
                          entry.pieces[index] != nullptr && entry.pieces[index]->compressed;
        if (!more)
            entry.sequentialBusy = false;
        // The last touch of the entry where this piece is its last: the writer, which may see
        // it done without the lock, is then free to let the entry go.
        m_pool.finishLocked(next);
        if (!more)
            return;
    }
}

void ZipPieceWork::sequentialStage(Piece &piece)
{
    Entry &entry = *piece.entry;
    const std::optional<AesStrength> aes = aesStrengthOf(m_settings.encryption);
    if (entry.inPieces && entry.record.actualMethod == MethodBzip2) {
        if (!entry.joiner)
            entry.joiner = std::make_unique<ZipBzip2Joiner>();
        QByteArray joined;
        if (!entry.joiner->append(piece.out, joined)) {
            piece.failed = true;
            return;
        }
        if (piece.last)
            entry.joiner->finish(joined);
        piece.out = std::move(joined);
    }
    if (m_settings.encryption == ZipEncryption::None)
        return;

    QByteArray header;
    if (piece.index == 0) {
        if (aes) {
            entry.aes = std::make_unique<WinZipAesEncryptor>(m_password, *aes, entry.random);
            header = entry.aes->header();
        } else {
            entry.crypto = std::make_unique<ZipCrypto>(m_password);
            std::array<std::uint8_t, ZipCrypto::HeaderSize - 1> random{};
            std::memcpy(random.data(), entry.random.constData(), random.size());
            const bool descriptor = entry.record.flags & FlagDataDescriptor;
            header = entry.crypto->makeHeader(
                random, ZipCrypto::checkByteFor(piece.crc, entry.record.dos.time, descriptor));
        }
    }
    if (entry.aes)
        entry.aes->encrypt(piece.out.data(), static_cast<std::size_t>(piece.out.size()));
    else if (entry.crypto)
        entry.crypto->encrypt(piece.out.data(), static_cast<std::size_t>(piece.out.size()));
    if (!header.isEmpty())
        piece.out.prepend(header);
    if (piece.last && entry.aes)
        piece.out.append(entry.aes->finish());
}

} // namespace quorin::zip
