#include "ipc/IpcEndpoints.h"

#include <array>

namespace quorin::IpcEndpoints {

std::span<const Endpoint> table()
{
    static const std::array<Endpoint, 4> endpoints = {{
        // The scheduler only asks the main window to come to the front ("showwindow").
        {MainWindow, {Engine, Scheduler}},
        {Engine, {MainWindow, ShadowClient}},
        {Scheduler, {MainWindow}},
        {ShadowClient, {Engine}},
    }};
    return endpoints;
}

QStringList names()
{
    QStringList out;
    for (const Endpoint &e : table())
        out << e.name;
    return out;
}

bool accepts(const QString &receiver, const QString &sender)
{
    for (const Endpoint &e : table()) {
        if (e.name == receiver)
            return e.acceptsFrom.contains(sender, Qt::CaseSensitive);
    }
    return false;
}

} // namespace quorin::IpcEndpoints
