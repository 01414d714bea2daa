#pragma once

#include <QWidget>

class QLabel;

namespace marlox {

// The empty state of a pane: a symbol, a title and a description, centred.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString &title, const QString &symbol, const QString &description,
                           QWidget *parent = nullptr);

    QString title() const;
    QString description() const;

private:
    QLabel *m_title;
    QLabel *m_description;
};

} // namespace marlox
