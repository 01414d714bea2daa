#pragma once

#include <QWidget>

class QLabel;

namespace marlox {

// Covers its parent while a page loads: opaque while nothing is loaded yet, and
// translucent over a loaded page, which stays readable underneath.
class LoadingOverlay : public QWidget {
    Q_OBJECT

public:
    explicit LoadingOverlay(QWidget *covered);

    void setOverLoadedPage(bool overPage);
    bool isOverLoadedPage() const { return m_overPage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_overPage = false;
};

// A progress indicator and one line of text, centred in the space it is given.
class SectionLoader : public QWidget {
    Q_OBJECT

public:
    explicit SectionLoader(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

private:
    QLabel *m_label;
};

} // namespace marlox
