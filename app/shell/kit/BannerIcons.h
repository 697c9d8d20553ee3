#pragma once
// The banner icons of the job editor, the wizard and the restore wizard, by key: "NAME",
// "SOURCE", "DEST", "METHOD", "ENCRYPTION", "SCHEDULE", "REPORT". Each is read from the
// install folder's "icon/" folder ("name.ico", "source.ico", "dest.ico", "method.ico",
// "encrypt.ico", "schedule.ico", "report.ico") when that file is there and readable, and
// drawn otherwise, so a banner never shows an empty place.

#include <QIcon>
#include <QString>

namespace quorin::kit {

QIcon BannerIcon(const QString &key);

} // namespace quorin::kit
