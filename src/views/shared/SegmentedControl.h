#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace marlox {

// A row of joined text segments of which exactly one is chosen, bound to a model value
// by its owner: `setCurrentIndex` shows the value, `activated` reports a user's choice.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const;
    // Shows a choice without reporting it.
    void setCurrentIndex(int index);
    QAbstractButton *segment(int index) const;

Q_SIGNALS:
    void activated(int index);

private:
    QButtonGroup *m_group;
};

} // namespace marlox
