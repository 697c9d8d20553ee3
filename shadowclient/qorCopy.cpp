// qorCopy: the shadow-copy client. It runs for as long as the engine needs the snapshots.
#include "shadowclient/frmShadowCopy.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quorin::shadow::frmShadowCopy form;
    QObject::connect(&form, &quorin::shadow::frmShadowCopy::Unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!form.Form_Load())
        return 1; // another client holds the endpoint: this one could never be told to end
    return app.exec();
}
