#pragma once
// The work of the piece pool's workers in an archive: a batch of files looked at for the
// planner, or a piece of an entry read, checked against the file's look, compressed, and handed
// on piece after piece to the stage that joins bzip2 streams and encrypts. Called on the
// workers only, outside the pool's lock; the entry's worker state is guarded by that lock. It
// owns nothing but the password's bytes: the entries, pieces and buffers are the run's and the
// pool's.

#include "zip/ZipPiecePool.h"
#include "zip/ZipSourceFile.h"
#include "zip/ZipStopToken.h"
#include "zip/ZipWriterSettings.h"

#include <QByteArray>

namespace quorin::zip {

class ZipPlanner;

class ZipPieceWork : public ZipPiecePool::Work
{
public:
    ZipPieceWork(const ZipWriterSettings &settings, ZipSourceOpener &opener, ZipPiecePool &pool,
                 const ZipStopToken &stop, ZipPlanner &planner);

    void lookAhead(std::size_t batch) override;
    void process(ZipPiece &piece, ZipPieceCoder &coder, QByteArray &smallInput,
                 ZipSourceFolder &folder) override;

private:
    using Piece = ZipPiece;
    using Entry = ZipWriterEntry;
    // Bzip2 joining and encryption, which take the pieces of an entry in order.
    void sequentialStage(Piece &piece);

    const ZipWriterSettings &m_settings;
    ZipSourceOpener &m_opener;
    ZipPiecePool &m_pool;
    const ZipStopToken &m_stop;
    ZipPlanner &m_planner;
    const QByteArray m_password;
};

} // namespace quorin::zip
