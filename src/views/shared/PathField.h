#pragma once

#include <QFontMetrics>
#include <QLineEdit>

namespace marlox {

// A field holding a file's path. While the user is not typing in it, a path longer than
// the field is shortened in the middle of its folders, so the folder it starts from and
// the file's whole name show; the whole path is its tool tip. Typing shows and edits the
// path as written.
class PathField : public QLineEdit {
    Q_OBJECT

public:
    explicit PathField(QWidget *parent = nullptr);

    // The text the field shows now: the path, or its shortened form.
    QString shownText() const;
    // `path` fitted into `width`: whole when it fits, else with the middle of its folders
    // left out and its file name whole while that fits, else cut in its middle.
    static QString shortenedPath(const QFontMetrics &metrics, const QString &path, int width);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRoom() const;
};

} // namespace marlox
