#pragma once
// The four message endpoints, one for each program, and whom each of them listens to.
// Receivers check the sender's endpoint name against this table before they act on a text.
//
// Nothing here throws.

#include <QString>
#include <QStringList>

#include <span>

namespace quorin::IpcEndpoints {

inline const QString MainWindow = QStringLiteral("Quorin Ferrovale");
inline const QString Engine = QStringLiteral("QuorinBackupServer");
inline const QString Scheduler = QStringLiteral("QuorinSchedulerServer");
inline const QString ShadowClient = QStringLiteral("QuorinShadowClient");

struct Endpoint
{
    QString name;
    QStringList acceptsFrom;
};

// Every endpoint with the senders it accepts messages from.
std::span<const Endpoint> table();

// The names of all four endpoints.
QStringList names();

// True when `receiver` acts on messages coming from `sender`. Names compare exactly;
// an unknown receiver accepts nobody.
bool accepts(const QString &receiver, const QString &sender);

} // namespace quorin::IpcEndpoints
