#pragma once

#include <QImage>
#include <QStringList>

class QWidget;

namespace marlox::layoutcheck {

// What a widget is looked at in: its window, and the window's picture.
struct Look {
    const QImage &shot;
    QWidget *window;
};

// The faults found in one window, each on a line of its own.
class Findings {
public:
    // A fault of `widget`, named by it; an empty text is no fault.
    void about(const QWidget *widget, const QString &problem);
    // A fault that names what it is about itself.
    void add(const QString &problem);
    void add(const QStringList &problems);

    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// Each family looks at every visible widget of a window in turn, and at the window as a
// whole.
namespace cutTexts {
void lookAt(QWidget *widget, const Look &look, Findings &found);
void lookAtWindow(QWidget *window, Findings &found);
} // namespace cutTexts

namespace placement {
void lookAt(QWidget *widget, const Look &look, Findings &found);
// Remembers where the window's editors stand now that it has settled.
void noteSettled(QWidget *window);
} // namespace placement

namespace pressed {
void lookAtWindow(QWidget *window, Findings &found);
} // namespace pressed

namespace sheets {
void lookAt(QWidget *widget, const Look &look, Findings &found);
void lookAtWindow(QWidget *window, Findings &found);
// Remembers the size a sheet first settled at.
void noteSettled(QWidget *window);
} // namespace sheets

namespace reading {
void lookAt(QWidget *widget, const Look &look, Findings &found);
void lookAtWindow(QWidget *window, Findings &found);
} // namespace reading

namespace buttons {
void lookAt(QWidget *widget, const Look &look, Findings &found);
void lookAtWindow(QWidget *window, Findings &found);
} // namespace buttons

} // namespace marlox::layoutcheck
