// GLib's headers first: Qt's keyword macros (signals, slots) would otherwise
// rewrite their declarations.
#include <umockdev.h>

#include "support/UmockdevMachine.h"

#include <QFile>

UmockdevMachine::UmockdevMachine(const QString &descriptionFile)
    : m_testbed(umockdev_testbed_new())
{
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_file(m_testbed, QFile::encodeName(descriptionFile).constData(), &error)) {
        m_error = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

UmockdevMachine::~UmockdevMachine()
{
    g_object_unref(m_testbed);
}

QString UmockdevMachine::testbedDir() const
{
    // The library hands over a copy of its own.
    gchar *dir = umockdev_testbed_get_root_dir(m_testbed);
    const QString path = QFile::decodeName(dir);
    g_free(dir);
    return path;
}

QString UmockdevMachine::fixture(const QString &name)
{
    return QStringLiteral(VOLTARO_TEST_DATA_DIR "/power_supply/") + name + QStringLiteral(".umockdev");
}
