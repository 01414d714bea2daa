#pragma once

#include "app/DiagnosticsReport.h"

#include <QObject>
#include <QStringList>


class QMouseEvent;
class QWidget;
class QWindow;

namespace marlox {

class AppModel;

// A short in-memory log of what the user did in the window (clicks near the top of the
// content area, tab selection and closing) and the diagnostics report built from it.
// Nothing is written to disk here; the window offers to save the report. Lives on the GUI
// thread.
class AppDiagnostics : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxEvents = 300;

    explicit AppDiagnostics(QObject *parent = nullptr);
    ~AppDiagnostics() override;

    // Starts and stops watching mouse clicks in every window of the application.
    void start();
    void stop();
    bool isMonitoring() const { return m_monitoring; }

    // Adds one line, stamped with the current time; only the newest 300 lines stay.
    void append(const QString &text);
    const QStringList &events() const { return m_events; }

    // The report as it stands now: the selected connection's session of `app` (created
    // when it has none yet) and the geometry of `window` when one is given.
    QByteArray report(AppModel &app, const QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recordMouse(QWindow *window, const QMouseEvent &event, int type);

    QStringList m_events;
    bool m_monitoring = false;
    // Clicks are numbered as they are pressed; a release carries its press's number.
    qint64 m_clickNumber = 0;
};

} // namespace marlox
