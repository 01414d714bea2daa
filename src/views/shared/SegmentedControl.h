#pragma once

#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace marlox {

// A row of joined text segments of which exactly one is chosen, bound to a model value
// by its owner: `setCurrentIndex` shows the value, `activated` reports a user's choice.
// The chosen segment is filled with the accent colour, so it reads as the one switched on
// on a light and on a dark window (the style's pressed shade reads as off on a dark one).
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const;
    // Shows a choice without reporting it.
    void setCurrentIndex(int index);
    QAbstractButton *segment(int index) const;
    // Gives the segment `symbol`, shown alone with its text left as its name; chosen, the
    // symbol takes the accent's text colour. Not `alone`, the text shows until a row that
    // runs short of room takes it (ToolbarRow).
    void setSymbol(int index, const QString &symbol, bool alone = true);
    // The width asked for where there is room; the segments share it.
    void setPreferredWidth(int width);
    QSize sizeHint() const override;

Q_SIGNALS:
    void activated(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QIcon symbolIcon(const QString &symbol) const;

    QButtonGroup *m_group;
    QHash<int, QString> m_symbols;
    bool m_restyling = false;
    int m_preferredWidth = 0;
};

} // namespace marlox
