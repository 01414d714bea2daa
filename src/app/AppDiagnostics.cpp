/*
 * Keeps a short text log of mouse clicks across the application and builds a diagnostics report
 * from it. While monitoring is on, an application-wide event filter passes button events to a
 * recorder, which drops those outside a band around the content top and adds the rest as lines to
 * a bounded list. Other code can add its own lines to that list. The report copies the list next
 * to facts about the system, the window and the selected session, and can be made whether or not
 * monitoring is on.
 */
#include "app/AppDiagnostics.h"

#include "app/DiagnosticsSessionFacts.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QSysInfo>
#include <QWindow>

#include <cmath>

#include <unistd.h>

namespace marlox {

namespace {

// Only clicks from a little above the top of the content area (tool bar, menu bar) to a
// little below it (tab bar) are kept.
constexpr double kBandAboveContent = 80;
constexpr double kBandBelowContent = 140;
constexpr qsizetype kMaxHitChain = 8;

// The event numbers of the report format.
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
constexpr int kRightDown = 3;

// A QWindow that belongs to no top-level widget gives null, and the caller then logs nothing.
QWidget *topLevelWidgetOf(const QWindow *window)
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// The content area is what lies below a main window's menu and tool bars; other windows
// are all content.
const QWidget *contentArea(const QWidget *window)
{
    if (const auto *main = qobject_cast<const QMainWindow *>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

// The distance from the window's top edge to its content, such as 60 when the bars above the
// central widget take 60 pixels. A window that is all content gives 0.
int contentTop(const QWidget *window)
{
    const QWidget *content = contentArea(window);
    return content == window ? 0 : content->mapTo(window, QPoint(0, 0)).y();
}

// Class names from the innermost widget outwards, at most eight. A point outside the window, as
// when a button is released after a drag, gives an empty text. The walk does not stop at the
// window: a dialog with a parent widget carries on into that parent.
QString hitChain(QWidget *window, QPoint point)
{
    if (!window->rect().contains(point))
        return {};
    QWidget *hit = window->childAt(point);
    QStringList names;
    // Where no child lies under the point, the chain starts at the window itself.
    for (QWidget *view = hit ? hit : window; view && names.size() < kMaxHitChain; view = view->parentWidget())
        names.append(QString::fromLatin1(view->metaObject()->className()));
    return names.join(QLatin1Char('>'));
}

QString textOrUnknown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("unknown") : text;
}

QString operatingSystem()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

// Whole units of 2^30 bytes, rounded down: 4,194,304 pages of 4,096 bytes give 16, and one page
// fewer gives 15. It is 0 when the system does not answer.
qint64 memoryGB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return (qint64(pages) * qint64(pageSize)) >> 30;
}

// The style and whether its scroll bars show only while scrolling.
QString scrollBarBehaviour()
{
    const QStyle *style = QApplication::style();
    const bool transient = style->styleHint(QStyle::SH_ScrollBar_Transient);
    return style->name() + (transient ? QStringLiteral(", WhenScrolling") : QStringLiteral(", Always"));
}

DiagnosticsWindow windowFacts(const QWidget *window)
{
    DiagnosticsWindow facts;
    facts.frame = window->frameGeometry().size();
    facts.content = contentArea(window)->size();
    facts.fullScreen = window->isFullScreen();
    facts.scaleFactor = window->devicePixelRatioF();
    return facts;
}

} // namespace

AppDiagnostics::AppDiagnostics(QObject *parent) : QObject(parent) {}

AppDiagnostics::~AppDiagnostics()
{
    stop();
}

void AppDiagnostics::start()
{
    if (m_monitoring || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void AppDiagnostics::stop()
{
    if (!m_monitoring)
        return;
    // The application object may already be gone when this runs from the destructor.
    if (qApp)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}

void AppDiagnostics::append(const QString &text)
{
    m_events.append(diagnosticsTime(QDateTime::currentDateTimeUtc()) + QLatin1Char(' ') + text);
    // The oldest lines go first: the 301st line pushes out the first.
    if (m_events.size() > kMaxEvents)
        m_events.remove(0, m_events.size() - kMaxEvents);
}

bool AppDiagnostics::eventFilter(QObject *watched, QEvent *event)
{
    // A click reaches the application filter once per window and again for every widget
    // it propagates through; the window's copy is the one counted.
    if (!watched->isWindowType())
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto &mouse = static_cast<const QMouseEvent &>(*event);
    const bool press = type == QEvent::MouseButtonPress;
    // A right click is logged on its press only, while a left click gives a line for the press and
    // one for the release.
    if (mouse.button() == Qt::LeftButton)
        recordMouse(static_cast<QWindow *>(watched), mouse, press ? kLeftDown : kLeftUp);
    else if (mouse.button() == Qt::RightButton && press)
        recordMouse(static_cast<QWindow *>(watched), mouse, kRightDown);
    // The filter only watches: false lets the event go on to its receiver.
    return false;
}

void AppDiagnostics::recordMouse(QWindow *window, const QMouseEvent &event, int type)
{
    // Counted before the checks below, so a press outside the band uses up a number too. If press
    // 5 lands far down in the content, the log goes from 4 to 6.
    if (type != kLeftUp)
        ++m_clickNumber;
    QWidget *widget = topLevelWidgetOf(window);
    if (!widget)
        return;
    const QPointF position = event.position();
    // Negative above the content. With the content top at 60, a click at y = 0 gives -60 and is
    // kept, y = 200 gives 140 and is kept, and y = 201 gives 141 and is dropped.
    const double fromContentTop = position.y() - contentTop(widget);
    if (fromContentTop < -kBandAboveContent || fromContentTop > kBandBelowContent)
        return;
    append(QStringLiteral("mouse type=%1 number=%2 x=%3 fromContentTop=%4 hit=%5")
               .arg(type)
               .arg(m_clickNumber)
               .arg(qint64(std::trunc(position.x())))
               .arg(qint64(std::trunc(fromContentTop)))
               .arg(hitChain(widget, position.toPoint())));
}

QByteArray AppDiagnostics::report(AppModel &app, const QWidget *window) const
{
    DiagnosticsFacts facts;
    facts.createdAt = QDateTime::currentDateTimeUtc();
    facts.appVersion = textOrUnknown(QCoreApplication::applicationVersion());
    facts.build = QStringLiteral("unknown");
    facts.osVersion = operatingSystem();
    facts.memoryGB = memoryGB();
    if (window)
        facts.window = windowFacts(window);
    facts.scrollBars = scrollBarBehaviour();
    facts.session = selectedSessionFacts(app);
    facts.events = m_events;
    return diagnosticsReport(facts);
}

} // namespace marlox
