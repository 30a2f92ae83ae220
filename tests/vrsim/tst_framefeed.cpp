// The viewer's frame feed on a runtime in this process, with an application played at the wire:
// every frame request the feed makes is seen as the application would see it, and frames are
// answered by hand, so what a still picture costs is counted exactly.
#include "Codec.h"
#include "FrameFeed.h"
#include "Messages.h"
#include "RuntimeServer.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vrsim;

namespace {

// One overlay application speaking the protocol itself; its waits run the event loop, so the
// runtime in this process goes on serving.
class WireApplication
{
public:
    bool connect(const QString &socketPath)
    {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { read(); });
        m_socket.connectToServer(socketPath);
        if (!m_socket.waitForConnected(5000))
            return false;
        msg::Hello hello;
        hello.applicationType = 2;
        const std::optional<Message> reply = call(hello.encode(nextId()));
        return reply && msg::HelloReply::decode(*reply) && msg::HelloReply::decode(*reply)->initError == 0;
    }

    quint64 createOverlay(const std::string &key)
    {
        msg::CreateOverlay create;
        create.key = create.name = key;
        const std::optional<Message> reply = call(create.encode(nextId()));
        const std::optional<msg::CreateOverlayReply> created
            = reply ? msg::CreateOverlayReply::decode(*reply) : std::nullopt;
        return created && created->error == 0 ? created->handle : 0;
    }

    // What the application reads back for a request: a 2 x 1 frame with its submit count.
    void sendFrame(quint64 handle, quint64 submits)
    {
        msg::Frame frame;
        frame.handle = handle;
        frame.submits = submits;
        frame.width = 2;
        frame.height = 1;
        frame.pixels = Bytes(8, 0xff);
        write(frame.encode());
    }

    // The frame requests received so far, in order.
    const QList<msg::WantFrame> &requests() const { return m_requests; }

private:
    quint32 nextId() { return ++m_lastId; }

    void write(const Message &message)
    {
        const std::vector<uint8_t> bytes = encode(message);
        m_socket.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        m_socket.flush();
    }

    std::optional<Message> call(const Message &request)
    {
        m_reply.reset();
        write(request);
        if (!QTest::qWaitFor([this] { return m_reply.has_value(); }, 5000))
            return std::nullopt;
        return m_reply;
    }

    void read()
    {
        const QByteArray bytes = m_socket.readAll();
        m_decoder.append(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        Message message;
        while (m_decoder.next(message) == StreamDecoder::Result::Ready) {
            if (message.type == MessageType::Reply)
                m_reply = message;
            else if (const std::optional<msg::WantFrame> want = msg::WantFrame::decode(message))
                m_requests.append(*want);
        }
    }

    QLocalSocket m_socket;
    StreamDecoder m_decoder;
    quint32 m_lastId = 0;
    std::optional<Message> m_reply;
    QList<msg::WantFrame> m_requests;
};

// Long enough for several requests at the feed's highest rate.
constexpr int kQuietMs = 10 * 1000 / FrameFeed::kMaxFramesPerSecond;

} // namespace

class TestFrameFeed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stillPictureIsAskedForOnce();
    void anotherOverlayIsAskedForItsCurrentPicture();
    void inactiveFeedAsksForNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RuntimeServer> m_server;
    std::unique_ptr<WireApplication> m_application;
    std::unique_ptr<FrameFeed> m_feed;
};

void TestFrameFeed::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    ServerOptions options;
    options.socketPath = m_dir->filePath(QStringLiteral("sock/runtime.sock"));
    options.defaultSocket = false;
    options.stateDir = m_dir->filePath(QStringLiteral("state"));
    m_server = std::make_unique<RuntimeServer>(options);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_application = std::make_unique<WireApplication>();
    QVERIFY(m_application->connect(options.socketPath));
    m_feed = std::make_unique<FrameFeed>(m_server->runtime());
}

void TestFrameFeed::cleanup()
{
    m_feed.reset();
    m_application.reset();
    m_server.reset();
    m_dir.reset();
}

void TestFrameFeed::stillPictureIsAskedForOnce()
{
    const quint64 panel = m_application->createOverlay("panel");
    QVERIFY(panel);
    QSignalSpy frames(m_feed.get(), &FrameFeed::frameArrived);
    const QList<msg::WantFrame> &requests = m_application->requests();

    // Following it asks for whatever it shows now, submitted before or not.
    m_feed->setActive(true);
    m_feed->follow(panel);
    QTRY_COMPARE(requests.size(), 1);
    QCOMPARE(requests[0].handle, panel);
    QCOMPARE(requests[0].heldSubmits, 0u);

    // With the frame of its 5th submit held, it asks only for a later one, once.
    m_application->sendFrame(panel, 5);
    QTRY_COMPARE(frames.size(), 1);
    QTRY_COMPARE(requests.size(), 2);
    QCOMPARE(requests[1].heldSubmits, 5u);
    // Nothing submitted, nothing answered: the picture stands still, and no request follows.
    QTest::qWait(kQuietMs);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(m_server->runtime().framesWanted(), 2u);

    // A new submit answers the request that waited; the next one asks beyond it.
    m_application->sendFrame(panel, 9);
    QTRY_COMPARE(frames.size(), 2);
    QTRY_COMPARE(requests.size(), 3);
    QCOMPARE(requests[2].heldSubmits, 9u);
    QTest::qWait(kQuietMs);
    QCOMPARE(requests.size(), 3);
}

void TestFrameFeed::anotherOverlayIsAskedForItsCurrentPicture()
{
    const quint64 first = m_application->createOverlay("first");
    const quint64 second = m_application->createOverlay("second");
    QVERIFY(first && second);
    const QList<msg::WantFrame> &requests = m_application->requests();
    m_feed->setActive(true);
    m_feed->follow(first);
    QTRY_COMPARE(requests.size(), 1);
    m_application->sendFrame(first, 3);
    QTRY_COMPARE(requests.size(), 2);

    // What was held of the first says nothing of the second, nor of the first followed again.
    m_feed->follow(second);
    QTRY_COMPARE(requests.size(), 3);
    QCOMPARE(requests[2].handle, second);
    QCOMPARE(requests[2].heldSubmits, 0u);
    m_feed->follow(first);
    QTRY_COMPARE(requests.size(), 4);
    QCOMPARE(requests[3].handle, first);
    QCOMPARE(requests[3].heldSubmits, 0u);
}

void TestFrameFeed::inactiveFeedAsksForNothing()
{
    const quint64 panel = m_application->createOverlay("panel");
    QVERIFY(panel);
    const QList<msg::WantFrame> &requests = m_application->requests();
    m_feed->follow(panel);
    QTest::qWait(kQuietMs);
    QCOMPARE(requests.size(), 0);

    m_feed->setActive(true);
    QTRY_COMPARE(requests.size(), 1);
    m_feed->setActive(false);
    // The request already out may still bring a frame; none follows it.
    m_application->sendFrame(panel, 1);
    QTest::qWait(kQuietMs);
    QCOMPARE(requests.size(), 1);
}

QTEST_GUILESS_MAIN(TestFrameFeed)
#include "tst_framefeed.moc"
