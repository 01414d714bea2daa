#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace marlox::viewtest {

// Runs the event loop until `done` holds; fails the test after the timeout.
inline bool settle(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "timed out after " << timeoutMs << " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The sheet of type `Sheet` that `host` shows, once it shows one; null after the timeout.
template <typename Sheet>
Sheet *shownSheet(QWidget *host)
{
    Sheet *found = nullptr;
    settle([&] {
        for (Sheet *sheet : host->findChildren<Sheet *>()) {
            if (sheet->isVisible())
                found = sheet;
        }
        return found != nullptr;
    });
    return found;
}

// The push button of `sheet` labelled `text`; fails the test when there is none.
inline QPushButton *buttonLabelled(QWidget *sheet, const QString &text)
{
    for (QPushButton *candidate : sheet->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The texts of the labels under `root` that show exactly `text`, character for
// character: plain text, or text in which Qt would find no markup. A label that reads
// markup in it is left out.
inline QStringList literalTexts(const QWidget *root, const QString &text)
{
    QStringList shown;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        const bool literal = label->textFormat() == Qt::PlainText
            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
        if (literal && label->text().contains(text))
            shown.append(label->text());
    }
    return shown;
}

} // namespace marlox::viewtest
