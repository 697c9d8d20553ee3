#pragma once
// Where the suite keeps things.
//  - Install folder (read-only): the executables, the self-restoring stub, icons, help.
//    QUORIN_INSTALL_DIR overrides it (tests point it at the build's bin folder).
//  - Data folder (per user, mode 0700): $QUORIN_HOME, else $XDG_DATA_HOME/quorin.
//    Job store, catalogs, reports, error log, key file, message endpoints.
//
// Nothing here throws: a folder that cannot be made shows when it is used.

#include <QString>

namespace quorin::QuorinPaths {

// The data folder, created with mode 0700 when missing, and tightened to 0700 (once per
// process) when it exists and is this user's.
QString dataFolder();
// A file or folder inside the data folder (not created).
QString dataPath(const QString &name);
// A sub-folder of the data folder, created with mode 0700 when missing, tightened like the
// data folder when it exists.
QString dataSubFolder(const QString &name);

QString installFolder();
QString installPath(const QString &name);

// Creates a folder (and its parents) and sets its mode to 0700. Returns false on failure.
bool makePrivateFolder(const QString &path);
// A folder only this user can enter: created with mode 0700 when missing; when it exists it
// must be a folder (not a link) of this user, and is tightened to 0700. False, with the
// reason in why, when it is not so.
bool ensurePrivateFolder(const QString &path, QString *why = nullptr);

} // namespace quorin::QuorinPaths
