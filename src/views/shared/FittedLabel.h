#pragma once

#include <QLabel>

namespace marlox {

// A wrapped plain text that asks for the width of its longest line, up to its maximum
// width, and for the height of its lines at that width, up to its maximum height. A
// wrapped QLabel guesses a narrow width of its own, so a message of a few lines laid out
// at its size hint wrapped into a column beside empty room.
class FittedLabel : public QLabel {
    Q_OBJECT

public:
    explicit FittedLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace marlox
