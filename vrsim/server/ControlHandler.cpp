/*
 * Serves command-line requests on the runtime side: each request is decoded to its type, acts on
 * the Runtime, and gets a reply on the asking peer. Requests that change what applications see
 * reply only after a sync with the applications, since a Sync is answered once everything sent
 * before it is applied. Snapshot requests wait in m_snapshots, keyed by overlay handle, each with
 * its own timer; they end on the runtime's frameArrived, on its overlayRemoved, or when the timer
 * expires. Quit sets m_quitting and starts a grace timer, and stopRequested is emitted once the
 * applications are gone or the grace runs out. Peers are held as QPointer, so replies to peers
 * that have disconnected are skipped.
 */
#include "ControlHandler.h"

#include "ApiMethod.h"
#include "PeerConnection.h"
#include "Runtime.h"
#include "StatusReport.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QStringList>
#include <QTextStream>

namespace vrsim {

namespace {

// A default reply: outcome.failed is false and the error is empty.
msg::ControlReply success()
{
    return msg::ControlReply();
}

// Every control reply starts with the outcome, so a failure is a ControlReply whatever the
// request's own reply holds.
Message failure(quint32 id, const QString &error)
{
    msg::ControlReply reply;
    reply.outcome.failed = true;
    reply.outcome.error = error.toStdString();
    return reply.encode(id);
}

Bytes jsonBytes(const QJsonObject &object)
{
    // Indented JSON text; the caller receives it as raw bytes.
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return Bytes(json.begin(), json.end());
}

} // namespace

ControlHandler::ControlHandler(Runtime &runtime, QObject *parent)
    : QObject(parent)
    , m_runtime(runtime)
{
    connect(&m_runtime, &Runtime::frameArrived, this, &ControlHandler::deliverFrame);
    connect(&m_runtime, &Runtime::overlayRemoved, this, &ControlHandler::dropSnapshots);
    // Applications that leave outside a quit change nothing here; during one, each departure
    // rechecks whether the runtime can end.
    connect(&m_runtime, &Runtime::applicationLeft, this, [this] {
        if (m_quitting)
            endWhenApplicationsAreGone();
    });
    // When the grace timer fires it is no longer active, so endWhenApplicationsAreGone() ends the
    // runtime even with applications still connected.
    m_quitGrace.setSingleShot(true);
    m_quitGrace.setInterval(kQuitGraceMs);
    connect(&m_quitGrace, &QTimer::timeout, this, &ControlHandler::endWhenApplicationsAreGone);
}

void ControlHandler::handle(PeerConnection *peer, const Message &request)
{
    // A request of a type outside ControlRequests and one that fails to decode both get the same
    // "malformed request" failure.
    if (dispatch(ControlRequests(), request, [&](const auto &decoded) { handle(peer, request.id, decoded); })
        != Dispatch::Handled)
        peer->send(failure(request.id, QStringLiteral("malformed request")));
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Status &)
{
    // The peer may disconnect before the sync completes; the guard then reads null and no reply is
    // sent.
    QPointer<PeerConnection> guard(peer);
    // Applications count their submits themselves; the sync brings the counts in.
    m_runtime.syncApplications([this, guard, id] {
        if (!guard)
            return;
        msg::JsonReply reply;
        reply.json = jsonBytes(statusReport(m_runtime));
        guard->send(reply, id);
    });
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Counters &)
{
    // Counters are read at once, without a sync, so they may lag behind what applications have yet
    // to report.
    msg::JsonReply reply;
    reply.json = jsonBytes(
        QJsonObject {{QStringLiteral("applicationMessages"), static_cast<qint64>(m_runtime.applicationMessages())},
            {QStringLiteral("framesReceived"), static_cast<qint64>(m_runtime.framesReceived())},
            {QStringLiteral("framesWanted"), static_cast<qint64>(m_runtime.framesWanted())}});
    peer->send(reply, id);
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Input &request)
{
    const QString error = m_runtime.queueInput(
        QString::fromStdString(request.key), request.action, request.x, request.y, request.button);
    // An empty error string means the input was queued.
    if (!error.isEmpty()) {
        peer->send(failure(id, error));
        return;
    }
    succeedAfterSync(peer, id);
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Dashboard &request)
{
    // Success is sent only after the sync, so by then the applications have applied the dashboard
    // change.
    m_runtime.setDashboardOpen(request.open);
    succeedAfterSync(peer, id);
}

// As a runtime that shuts down: the applications hear the quit, acknowledge it and exit, and the
// runtime ends after them, or without them once they have had a few seconds.
void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Quit &)
{
    // The quit goes out before the sync, so the sync's answer shows that every connected
    // application has processed it.
    m_runtime.sendQuit();
    QPointer<PeerConnection> guard(peer);
    m_runtime.syncApplications([this, guard, id] {
        if (guard)
            guard->send(success(), id);
        // A second Quit during a quit is answered but does not restart the grace period.
        if (m_quitting)
            return;
        m_quitting = true;
        // The timer is started before the check, so it is active during the check; with no
        // applications left, the check ends the runtime at once.
        m_quitGrace.start();
        endWhenApplicationsAreGone();
    });
}

void ControlHandler::endWhenApplicationsAreGone()
{
    const int left = m_runtime.applications().size();
    // Example: two applications connected and the grace timer running means waiting; the next
    // applicationLeft or the timer's expiry checks again.
    if (left > 0 && m_quitGrace.isActive())
        return;
    m_quitGrace.stop();
    // Clearing the flag lets a later Quit start a fresh grace period.
    m_quitting = false;
    QStringList acknowledged;
    for (const qint64 pid : m_runtime.quitAcknowledgedBy())
        acknowledged << QString::number(pid);
    const QString by = acknowledged.isEmpty() ? QStringLiteral("none") : acknowledged.join(QLatin1Char(' '));
    QTextStream out(stdout);
    if (left == 0)
        out << "vrsim serve: ending after quit; every application has gone; acknowledged by: " << by << '\n';
    else
        out << "vrsim serve: ending " << kQuitGraceMs / 1000 << " s after quit; " << left
            << " application(s) still connected; acknowledged by: " << by << '\n';
    out.flush();
    emit stopRequested();
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Fail &request)
{
    const std::optional<ApiMethod> method = apiMethodFromName(request.method);
    if (!method) {
        peer->send(failure(id,
            QStringLiteral("no API method %1 can fail; these can: %2")
                .arg(QString::fromStdString(request.method), QString::fromStdString(apiMethodNames()))));
        return;
    }
    // The code must be non-zero and fit in an int32; the count must be at least 1 and is clamped,
    // so a count of 5000000000 arms 2147483647 failures.
    if (request.count < 1 || request.code == 0 || request.code < INT32_MIN || request.code > INT32_MAX) {
        peer->send(failure(id, QStringLiteral("a failure needs a non-zero code and a count of 1 or more")));
        return;
    }
    m_runtime.armFailure(
        *method, static_cast<int>(request.code), static_cast<int>(qMin<int64_t>(request.count, INT32_MAX)));
    succeedAfterSync(peer, id);
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Stop &)
{
    // The reply is sent before stopRequested is emitted.
    peer->send(success(), id);
    emit stopRequested();
}

void ControlHandler::handle(PeerConnection *peer, quint32 id, const msg::Snapshot &request)
{
    const QString key = QString::fromStdString(request.key);
    const int64_t timeoutMs = request.timeoutMs;
    // A timeout of 0 is allowed: the deadline has already passed, so the first timer event gives
    // up unless a frame has come first.
    if (timeoutMs < 0) {
        peer->send(failure(id, QStringLiteral("malformed request")));
        return;
    }
    const OverlayRecord *overlay = m_runtime.findOverlay(key);
    if (!overlay) {
        peer->send(failure(id, QStringLiteral("no overlay with key %1").arg(key)));
        return;
    }
    // Pending snapshots are keyed by handle, since frames and removals arrive by handle.
    const quint64 handle = overlay->handle;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5% early, and a caller that asked for S seconds must get at
    // least S: the deadline decides, the timer only wakes us.
    timer->setTimerType(Qt::PreciseTimer);
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, timer, timeoutMs, deadline] {
        // If the timer wakes before the deadline, it is restarted for the remaining time plus 1
        // ms; for example, 3 ms left gives 4 ms.
        if (!deadline.hasExpired()) {
            timer->start(static_cast<int>(qMin<qint64>(deadline.remainingTime() + 1, INT32_MAX)));
            return;
        }
        // Several snapshots of one overlay can wait at once, so the expired entry is found by its
        // timer.
        QList<PendingSnapshot> &pending = m_snapshots[handle];
        for (int i = 0; i < pending.size(); ++i) {
            if (pending[i].timer != timer)
                continue;
            if (pending[i].peer) {
                pending[i].peer->send(failure(pending[i].id,
                    QStringLiteral("overlay %1 submitted no frame within %2 s")
                        .arg(pending[i].key)
                        .arg(static_cast<double>(timeoutMs) / 1000.0)));
            }
            pending.removeAt(i);
            break;
        }
        if (pending.isEmpty())
            m_snapshots.remove(handle);
        // The timer is deleted later because this runs inside its own timeout.
        timer->deleteLater();
    });
    // The entry is added before the frame is requested, so a frame that comes back finds it
    // waiting.
    m_snapshots[handle].append({QPointer<PeerConnection>(peer), id, key, timer});
    timer->start(static_cast<int>(qMin<int64_t>(timeoutMs, INT32_MAX)));
    m_runtime.wantFrame(handle);
}

void ControlHandler::deliverFrame(quint64 handle, const QImage &image)
{
    // Taking the list removes every pending request for the overlay, so one frame answers all of
    // them.
    const QList<PendingSnapshot> pending = m_snapshots.take(handle);
    if (pending.isEmpty())
        return;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    msg::SnapshotReply reply;
    reply.width = rgba.width();
    reply.height = rgba.height();
    reply.pixels.reserve(static_cast<size_t>(rgba.width()) * static_cast<size_t>(rgba.height()) * 4);
    // Rows are copied top row first with width * 4 bytes each, so a 2 by 3 image gives 24 bytes of
    // RGBA.
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *line = rgba.constScanLine(y);
        reply.pixels.insert(reply.pixels.end(), line, line + static_cast<ptrdiff_t>(rgba.width()) * 4);
    }
    for (const PendingSnapshot &entry : pending) {
        // Stopping the timer keeps the timeout handler from running for a request that is already
        // answered.
        entry.timer->stop();
        entry.timer->deleteLater();
        if (entry.peer)
            entry.peer->send(reply, entry.id);
    }
}

void ControlHandler::dropSnapshots(quint64 handle)
{
    const QList<PendingSnapshot> pending = m_snapshots.take(handle);
    for (const PendingSnapshot &entry : pending) {
        entry.timer->stop();
        entry.timer->deleteLater();
        if (entry.peer)
            entry.peer->send(failure(entry.id, QStringLiteral("overlay %1 went away").arg(entry.key)));
    }
}

void ControlHandler::succeedAfterSync(PeerConnection *peer, quint32 id)
{
    QPointer<PeerConnection> guard(peer);
    // Only the peer pointer and id are captured, and nothing is sent if the peer has gone before
    // the sync completes.
    m_runtime.syncApplications([guard, id] {
        if (guard)
            guard->send(success(), id);
    });
}

} // namespace vrsim
