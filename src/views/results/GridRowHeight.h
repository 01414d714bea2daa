#pragma once

#include <QObject>

namespace marlox {

// The one row height every grid uses, kept in the user settings under "gridRowHeight".
// A single object notifies every open grid (and the menus that offer the presets) when
// it changes.
class GridRowHeight : public QObject {
    Q_OBJECT
public:
    static constexpr int kCompact = 22;
    static constexpr int kRegular = 28;
    static constexpr int kSpacious = 36;

    static GridRowHeight &instance();

    // Points; 22 when nothing is stored.
    int value() const;
    void setValue(int points);

Q_SIGNALS:
    void changed(int points);

private:
    GridRowHeight();
    int m_value;
};

} // namespace marlox
