#pragma once

#include <QLineEdit>

namespace marlox {

// A field holding a file's path. While the user is not typing in it, a path longer than
// the field is shortened in its middle, so both the folder it starts from and the file's
// own name show; the whole path is its tool tip. Typing shows and edits the path as written.
class PathField : public QLineEdit {
    Q_OBJECT

public:
    explicit PathField(QWidget *parent = nullptr);

    // The text the field shows now: the path, or its middle-shortened form.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRoom() const;
};

} // namespace marlox
