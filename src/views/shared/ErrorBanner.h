#pragma once

#include "model/DatabaseError.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace marlox {

// The strip that shows one DatabaseError: a symbol, the message, the advice, the detail,
// the hint and the SQLSTATE and position codes, with Retry and dismiss buttons when the
// host passes their actions. The banner never hides itself: the host removes it.
class ErrorBanner : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit ErrorBanner(const DatabaseError &error, Action onDismiss = {}, Action onRetry = {},
                         QWidget *parent = nullptr);

    void setError(const DatabaseError &error);
    const DatabaseError &error() const { return m_error; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr double kTintOpacity = 0.08;

    // The colour of the error's kind: red, or the secondary grey when it was cancelled.
    QColor tint() const;
    // The window under the banner's tint.
    QColor ground() const;
    // The symbol and the grey lines in the colours of the error's kind.
    void showColours();
    QLabel *addLine(const QFont &font, bool selectable);
    static void showLine(QLabel *label, const std::optional<QString> &text);

    DatabaseError m_error;
    QLabel *m_symbol;
    QLabel *m_message;
    QLabel *m_advice;
    QLabel *m_detail;
    QLabel *m_hint;
    QLabel *m_sqlState;
    QLabel *m_position;
    QPushButton *m_retry = nullptr;
    QToolButton *m_dismiss = nullptr;
    QWidget *m_lines;
};

} // namespace marlox
