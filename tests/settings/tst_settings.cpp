#include "fakes/FileModes.h"
#include "fakes/MessageCatcher.h"
#include "fakes/TestEnvironment.h"
#include "settings/Settings.h"
#include "settings/SettingsKeeper.h"
#include "settings/SettingsKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void defaultsFileAsWritten();
    void existingFileIsLeftAlone();
    void missingKeysReadEmpty_data();
    void missingKeysReadEmpty();
    void fractionReadsAsFloatButNotAsInt();
    void folderInPlaceOfFile();
    void fileDeletedWhileRunning();
    void storesShareOneCopyOfTheFile();
    void secondFactoryThrows();
    void damagedFileIsRepaired_data();
    void damagedFileIsRepaired();
    void completeFileIsNotRewritten();
    void unsavedChangeIsSaidAndSavedLater_data();
    void unsavedChangeIsSaidAndSavedLater();
    void fileGoneBetweenReads_data();
    void fileGoneBetweenReads();

private:
    static QByteArray readFile(const QString &path);
    static void writeFile(const QString &path, const QByteArray &content);
    // Every key of the table in the file on disk, with the value `expected`
    // gives for it or else its value in force; empty when so.
    static QString wholeFileProblem(const QVariantMap &expected);

    std::unique_ptr<TestEnvironment> m_env;
};

void TestSettings::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    TestEnvironment::setProgramIdentity();

    QVERIFY2(!openSettings(), "no store before the factory exists");
    createSettingsFactory();
    QVERIFY(openSettings());
    QVERIFY(TestEnvironment::settingsFile().startsWith(m_env->home()));
}

void TestSettings::init()
{
    SettingsKeeper::instance().forget();
    const QString path = TestEnvironment::settingsFile();
    QFileInfo info(path);
    if (info.isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QByteArray TestSettings::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestSettings::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void TestSettings::defaultsFileAsWritten()
{
    openSettings().reset();

    const QByteArray written = readFile(TestEnvironment::settingsFile());
    const QByteArray expected = readFile(QStringLiteral(VOLTARO_TEST_DATA_DIR "/settings/OxaSettings.defaults.ini"));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(written, expected);

    // Read back through a store, the texts come back as they were given.
    auto settings = openSettings();
    QCOMPARE(
        settings->value(QStringLiteral("Dashboard/Icon")).toString(), QStringLiteral("Resources\\LightningBolt.png"));
    QCOMPARE(settings->value(QStringLiteral("Alerts/Battery/IconColor")).toString(), QStringLiteral("null"));
    QCOMPARE(settings->value(QStringLiteral("Alerts/Battery/EnableHUD")).toBool(), true);
    QCOMPARE(settings->value(QStringLiteral("Alerts/Battery/Scale")).toFloat(), 0.05f);
}

void TestSettings::existingFileIsLeftAlone()
{
    const QByteArray content = "[Alerts]\nBattery\\WarningThreshold=55\n";
    writeFile(TestEnvironment::settingsFile(), content);

    openSettings().reset();

    QCOMPARE(readFile(TestEnvironment::settingsFile()), content);
}

void TestSettings::missingKeysReadEmpty_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("conversion");

    QTest::newRow("EnableHUD as bool") << "Alerts/Battery/EnableHUD" << QVariant(false) << "bool";
    QTest::newRow("CriticalThreshold as int") << "Alerts/Battery/CriticalThreshold" << QVariant(0) << "int";
    QTest::newRow("Duration as float") << "Alerts/Battery/Duration" << QVariant(0.0f) << "float";
    QTest::newRow("Title as text") << "Dashboard/Title" << QVariant(QString()) << "string";
}

void TestSettings::missingKeysReadEmpty()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(QString, conversion);

    // A file exists but lacks the key: no default is filled in for it.
    writeFile(TestEnvironment::settingsFile(), "[Alerts]\nBattery\\WarningThreshold=40\n");
    auto settings = openSettings();
    const QVariant value = settings->value(key, QVariant());
    QVERIFY(!value.isValid());

    if (conversion == QLatin1String("bool"))
        QCOMPARE(value.toBool(), expected.toBool());
    else if (conversion == QLatin1String("int"))
        QCOMPARE(value.toInt(), expected.toInt());
    else if (conversion == QLatin1String("float"))
        QCOMPARE(value.toFloat(), expected.toFloat());
    else
        QCOMPARE(value.toString(), expected.toString());
}

void TestSettings::fractionReadsAsFloatButNotAsInt()
{
    writeFile(TestEnvironment::settingsFile(), "[Alerts]\nBattery\\WarningThreshold=37.5\n");
    auto settings = openSettings();
    const QVariant value = settings->value(QStringLiteral("Alerts/Battery/WarningThreshold"), QVariant());
    QCOMPARE(value.toFloat(), 37.5f);
    QCOMPARE(value.toInt(), 0);
}

void TestSettings::folderInPlaceOfFile()
{
    QVERIFY(QDir().mkpath(TestEnvironment::settingsFile()));

    {
        auto settings = openSettings();
        QVERIFY(settings);
        // Nothing reaches the disk and nothing throws; the program keeps
        // running on what the settings library holds in memory.
        settings->setValue(QStringLiteral("Alerts/Battery/WarningThreshold"), 30.0);
        settings->sync();
        QCOMPARE(settings->status(), QSettings::AccessError);
    }
    QVERIFY(QFileInfo(TestEnvironment::settingsFile()).isDir());
    QVERIFY(QDir(TestEnvironment::settingsFile()).isEmpty());
}

// The file comes back with the values the program runs on, not the defaults:
// a threshold the wearer set survives.
void TestSettings::fileDeletedWhileRunning()
{
    auto settings = openSettings();
    Settings::write(settings, SettingsKeys::warningThreshold, 55.0);
    QVERIFY(QFile::exists(TestEnvironment::settingsFile()));
    QVERIFY(QFile::remove(TestEnvironment::settingsFile()));

    {
        auto later = openSettings();
        QCOMPARE(later->value(QStringLiteral("Alerts/Battery/WarningThreshold")).toInt(), 55);
    }
    const QString problem = wholeFileProblem({{SettingsKeys::warningThreshold, "55"}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestSettings::storesShareOneCopyOfTheFile()
{
    auto writer = openSettings();
    writer->setValue(QStringLiteral("Alerts/Battery/CriticalThreshold"), 15.0);

    // Not flushed yet, but a store opened later sees the value.
    auto reader = openSettings();
    QCOMPARE(reader->value(QStringLiteral("Alerts/Battery/CriticalThreshold"), QVariant()).toInt(), 15);
}

void TestSettings::secondFactoryThrows()
{
    try {
        createSettingsFactory();
        QFAIL("a second factory must be refused");
    } catch (const std::exception &error) {
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Cannot double-instantiate settings factory."));
    }
    QVERIFY(openSettings());
}

void TestSettings::damagedFileIsRepaired_data()
{
    QTest::addColumn<QByteArray>("content");
    // The keys whose value in the file must survive, with that value.
    QTest::addColumn<QVariantMap>("kept");

    const QByteArray defaults = readFile(QStringLiteral(VOLTARO_TEST_DATA_DIR "/settings/OxaSettings.defaults.ini"));
    QVERIFY(!defaults.isEmpty());

    QTest::newRow("empty") << QByteArray() << QVariantMap {};
    QTest::newRow("section only") << QByteArray("[Alerts]\n") << QVariantMap {};
    QTest::newRow("garbage bytes") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe\x01", 19)
                                   << QVariantMap {};
    const QString utf16 = QStringLiteral("[Alerts]\r\nBattery\\WarningThreshold=55\r\n");
    QByteArray utf16Bytes("\xff\xfe");
    utf16Bytes.append(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    QTest::newRow("UTF-16") << utf16Bytes << QVariantMap {};
    // Cut short in the middle of the Dashboard section by a full disk or a crash.
    const int cut = defaults.indexOf("ForegroundColor");
    QByteArray truncated = defaults.left(cut + 5);
    truncated.replace("WarningThreshold=40", "WarningThreshold=45");
    QTest::newRow("truncated") << truncated
                               << QVariantMap {{SettingsKeys::warningThreshold, "45"},
                                      {SettingsKeys::dashboardBackgroundColor, "#051927"},
                                      {SettingsKeys::criticalThreshold, "20"}};
    QTest::newRow("some keys missing") << QByteArray(
        "[Alerts]\nBattery\\WarningThreshold=55\nBattery\\EnableHUD=false\n"
        "[Dashboard]\nTitle=Akkus\n")
                                       << QVariantMap {{SettingsKeys::warningThreshold, "55"},
                                              {SettingsKeys::enableHUD, "false"},
                                              {SettingsKeys::dashboardTitle, "Akkus"}};
    // A value that is wrong is still the user's: only missing keys are filled.
    QTest::newRow("key present but empty")
        << QByteArray("[Dashboard]\nTitle=\n") << QVariantMap {{SettingsKeys::dashboardTitle, ""}};
}

void TestSettings::damagedFileIsRepaired()
{
    QFETCH(QByteArray, content);
    QFETCH(QVariantMap, kept);

    const QString path = TestEnvironment::settingsFile();
    const QString backup = path + QStringLiteral(".bak");
    QFile::remove(backup);
    writeFile(backup, "an older backup");
    writeFile(path, content);

    {
        auto settings = openSettings();
        QVERIFY(SettingsKeeper::instance().restore(*settings) > 0);
        // A damaged file reads with a format error; what counts is what is written.
        settings->sync();
    }

    // Read as a later run reads it: every key there, defaults where the file lacked them.
    QSettings reread(path, QSettings::IniFormat);
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries) {
        const QString key = QString::fromLatin1(entry.key);
        const QString expected
            = kept.contains(key) ? kept.value(key).toString() : QString::fromLatin1(entry.defaultText);
        QVERIFY2(reread.contains(key), qPrintable(key));
        QCOMPARE(reread.value(key).toString(), expected);
    }
    if (!kept.contains(SettingsKeys::enableHUD))
        QCOMPARE(reread.value(SettingsKeys::enableHUD).toBool(), true);

    // What the user had is kept byte for byte before the library rewrote it;
    // an empty file has nothing to keep, and the older backup stays.
    QCOMPARE(readFile(backup), content.isEmpty() ? QByteArray("an older backup") : content);
    QFile::remove(backup);
}

void TestSettings::completeFileIsNotRewritten()
{
    QByteArray content = readFile(QStringLiteral(VOLTARO_TEST_DATA_DIR "/settings/OxaSettings.defaults.ini"));
    content.replace("Title=Battery", "Title=Mine");
    writeFile(TestEnvironment::settingsFile(), content);

    {
        auto settings = openSettings();
        QCOMPARE(SettingsKeeper::instance().restore(*settings), 0);
    }
    QCOMPARE(readFile(TestEnvironment::settingsFile()), content);
    QVERIFY(!QFile::exists(TestEnvironment::settingsFile() + QStringLiteral(".bak")));
}

QString TestSettings::wholeFileProblem(const QVariantMap &expected)
{
    QSettings onDisk(TestEnvironment::settingsFile() + QStringLiteral(".check"), QSettings::IniFormat);
    // A path of its own, so the program's in-memory copy is not what is read.
    QFile::remove(onDisk.fileName());
    if (!QFile::copy(TestEnvironment::settingsFile(), onDisk.fileName()))
        return QStringLiteral("no file on disk");
    onDisk.sync();
    QString problem;
    for (const SettingsKeys::Entry &entry : SettingsKeys::entries) {
        const QString key = QString::fromLatin1(entry.key);
        const QString want = expected.contains(key) ? expected.value(key).toString()
                                                    : SettingsKeeper::instance().valueInForce(entry.key).toString();
        if (!onDisk.contains(key))
            problem += key + QStringLiteral(" missing; ");
        else if (onDisk.value(key).toString() != want)
            problem += key + QStringLiteral("=") + onDisk.value(key).toString() + QStringLiteral(", not ") + want
                + QStringLiteral("; ");
    }
    QFile::remove(onDisk.fileName());
    return problem;
}

enum class SaveFault { FolderInPlaceOfFile, ReadOnlyFolder, ReadOnlyFile, DiskFull };
Q_DECLARE_METATYPE(SaveFault)

namespace {
// A full disk under a folder: a small memory file system mounted over it and
// filled, in a mount namespace of the calling thread's own, so nothing else
// on the machine sees it. Needs root; isValid() says whether it worked.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder)
        : m_folder(folder)
    {
#ifdef Q_OS_LINUX
        const QByteArray path = QFile::encodeName(folder);
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k") != 0)
            return;
        m_mounted = true;
#endif
    }
    ~FullDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
    }
    bool isValid() const
    {
        return m_mounted;
    }

    // Writes `content` as `name`, then fills what is left.
    bool fill(const QString &name, const QByteArray &content)
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
            return false;
        file.close();
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
        return true;
    }
    bool makeRoom()
    {
        return QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const
    {
        return m_folder + QStringLiteral("/filler");
    }

    QString m_folder;
    bool m_mounted = false;
};
} // namespace

void TestSettings::unsavedChangeIsSaidAndSavedLater_data()
{
    QTest::addColumn<SaveFault>("fault");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder in place of the file") << SaveFault::FolderInPlaceOfFile << "a folder is in its place";
    QTest::newRow("read-only folder") << SaveFault::ReadOnlyFolder << "no file can be made in its folder: ";
    QTest::newRow("read-only file") << SaveFault::ReadOnlyFile << "the file cannot be written: ";
    QTest::newRow("disk full") << SaveFault::DiskFull << "writing failed: No space left on device";
}

// A slider moved while the file cannot be written: the program goes on with
// the new value, says so once with the path and the reason, and saves it
// when the disk lets it, whole.
void TestSettings::unsavedChangeIsSaidAndSavedLater()
{
    QFETCH(SaveFault, fault);
    QFETCH(QString, reason);

    SettingsKeeper &keeper = SettingsKeeper::instance();
    keeper.setRetryIntervalMs(100);
    const QString path = TestEnvironment::settingsFile();
    const QString folder = QFileInfo(path).path();
    auto settings = openSettings();
    keeper.restore(*settings);
    QVERIFY(QFileInfo(path).isFile());
    const QByteArray saved = readFile(path);

    FileModes::HeldToModes heldToModes;
    std::unique_ptr<FullDisk> fullDisk;
    switch (fault) {
    case SaveFault::FolderInPlaceOfFile:
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        break;
    case SaveFault::DiskFull:
        fullDisk = std::make_unique<FullDisk>(folder);
        if (!fullDisk->isValid())
            QSKIP("a full disk is made with a mount, which needs root");
        QVERIFY(fullDisk->fill(QFileInfo(path).fileName(), saved));
        break;
    case SaveFault::ReadOnlyFolder:
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case SaveFault::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        break;
    }
    auto undo = qScopeGuard([&] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        keeper.setRetryIntervalMs(5000);
    });
    QFile probe(fault == SaveFault::ReadOnlyFolder ? folder + QStringLiteral("/probe") : path);
    if ((fault == SaveFault::ReadOnlyFolder || fault == SaveFault::ReadOnlyFile) && probe.open(QIODevice::ReadWrite)) {
        if (fault == SaveFault::ReadOnlyFolder)
            probe.remove();
        QSKIP("this process writes past file modes and cannot drop that");
    }

    MessageCatcher messages;
    Settings::write(settings, SettingsKeys::warningThreshold, 45.0);
    Settings::write(settings, SettingsKeys::criticalThreshold, 25.0);
    QVERIFY(keeper.isSavePending());

    // In use meanwhile, through this store and any other.
    QCOMPARE(Settings::read(settings, SettingsKeys::warningThreshold).toInt(), 45);
    QCOMPARE(Settings::read(openSettings(), SettingsKeys::criticalThreshold).toInt(), 25);
    QCOMPARE(Settings::read(openSettings(), SettingsKeys::enableHUD).toBool(), true);

    // Said once for both writes and the retries, with the path and the reason.
    QTRY_VERIFY(keeper.failedSaves() >= 5);
    const QStringList said = messages.warnings().filter(QStringLiteral("Could not save the settings"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(path) && said.first().contains(reason), qPrintable(said.first()));

    undo.dismiss();
    switch (fault) {
    case SaveFault::FolderInPlaceOfFile:
        QVERIFY(QDir(path).removeRecursively());
        break;
    case SaveFault::ReadOnlyFolder:
        QVERIFY(
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        break;
    case SaveFault::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        break;
    case SaveFault::DiskFull:
        QVERIFY(fullDisk->makeRoom());
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.isSavePending(), 10000);
    keeper.setRetryIntervalMs(5000);
    const QString problem
        = wholeFileProblem({{SettingsKeys::warningThreshold, "45"}, {SettingsKeys::criticalThreshold, "25"}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(messages.messages(QtInfoMsg).filter(QStringLiteral("Settings saved to ")).size(), 1);
    QCOMPARE(messages.warnings().filter(QStringLiteral("Could not save the settings")).size(), 1);
}

void TestSettings::fileGoneBetweenReads_data()
{
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QByteArray>("content");
    // Read again after the change, or written into.
    QTest::addColumn<bool>("written");
    // Keys whose value the damaged file still held, and which it keeps.
    QTest::addColumn<QVariantMap>("kept");

    for (bool written : {false, true}) {
        const char *then = written ? "then written" : "then read";
        QTest::addRow("deleted, %s", then) << true << QByteArray() << written << QVariantMap {};
        QTest::addRow("emptied, %s", then) << false << QByteArray() << written << QVariantMap {};
        QTest::addRow("garbage, %s", then)
            << false << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff", 17) << written << QVariantMap {};
        QTest::addRow("some keys left, %s", then) << false << QByteArray("[Dashboard]\nTitle=Mine\n") << written
                                                  << QVariantMap {{SettingsKeys::dashboardTitle, "Mine"}};
    }
}

// The file went, or lost keys, while the program ran: what the program runs
// on stays (the alert did switch off), and the file comes back whole, with
// what the wearer had set.
void TestSettings::fileGoneBetweenReads()
{
    QFETCH(bool, removed);
    QFETCH(QByteArray, content);
    QFETCH(bool, written);
    QFETCH(QVariantMap, kept);

    const QString path = TestEnvironment::settingsFile();
    const QString backup = path + QStringLiteral(".bak");
    QFile::remove(backup);
    auto settings = openSettings();
    SettingsKeeper::instance().restore(*settings);
    Settings::write(settings, SettingsKeys::warningThreshold, 45.0);

    if (removed)
        QVERIFY(QFile::remove(path));
    else
        writeFile(path, content);

    if (written)
        Settings::write(settings, SettingsKeys::criticalThreshold, 25.0);
    else
        Settings::refresh(settings);

    QCOMPARE(Settings::read(settings, SettingsKeys::warningThreshold).toInt(), 45);
    QCOMPARE(Settings::read(settings, SettingsKeys::enableHUD).toBool(), true);
    QCOMPARE(Settings::readFloat(settings, SettingsKeys::scale), 0.05f);
    QVariantMap expected = kept;
    expected.insert(SettingsKeys::warningThreshold, "45");
    if (written)
        expected.insert(SettingsKeys::criticalThreshold, "25");
    const QString problem = wholeFileProblem(expected);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QCOMPARE(Settings::read(settings, it.key().toLatin1().constData()).toString(), it.value().toString());

    // What a damaged file held is kept aside; there is nothing to keep of an empty or missing one.
    QCOMPARE(QFile::exists(backup), !content.isEmpty());
    if (!content.isEmpty())
        QCOMPARE(readFile(backup), content);
    QFile::remove(backup);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
