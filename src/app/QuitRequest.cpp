/*
 * Posts QCoreApplication::quit as a queued call, so the event loop itself returns.
 */
#include "app/QuitRequest.h"

#include <QCoreApplication>

void requestQuit()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}
