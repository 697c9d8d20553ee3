#pragma once
// The banner icons of the job editor, the wizard and the restore wizard, by key: "NAME",
// "SOURCE", "DEST", "METHOD", "ENCRYPTION", "SCHEDULE", "REPORT". The windows read each from
// the install folder's "icon/" folder ("name.ico", "source.ico", "dest.ico", "method.ico",
// "encrypt.ico", "schedule.ico", "report.ico") and draw it when that file is missing or
// unreadable, so a banner never shows an empty place.

#include <QIcon>
#include <QString>
#include <QStringList>

namespace quorin::kit {

class cVBALImageList;

// The keys, in their order.
QStringList BannerIconKeys();
// The icon file of a key in the install folder ("icon/name.ico"); empty for another key.
QString BannerIconFile(const QString &key);
// The drawn icon of a key; a null icon for another key.
QIcon DrawnBannerIcon(const QString &key);
// A new list of every banner icon at size x size pixels (colour depth 32), under its key: from
// its file, drawn where the file is missing or unreadable.
void FillBannerImageList(cVBALImageList &list, int size);

} // namespace quorin::kit
