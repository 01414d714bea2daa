#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

class QLabel;

namespace marlox {

class ElidedLabel;

// The MySQL database chooser at the top of the schema tree, drawn as a field: the
// database symbol, a small "Database" caption over the chosen database (cut in its
// middle when long), and a chevron at the end, inside a button's frame with room
// around its text. Its text() is the database's name or the invitation to choose one.
class DatabaseChooser : public QAbstractButton {
    Q_OBJECT

public:
    explicit DatabaseChooser(QWidget *parent = nullptr);

    // The database shown, or "Choose database…" when there is none.
    void setDatabase(const std::optional<QString> &database);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshLook();

    QLabel *m_symbol;
    QLabel *m_caption;
    ElidedLabel *m_value;
    QLabel *m_chevron;
};

} // namespace marlox
