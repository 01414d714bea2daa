#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace marlox {

// Asks for one line of text, such as a new name. The answer is trimmed of tabs and space
// separators (line breaks stay), an empty answer is refused, and the sheet closes before
// it hands the answer to `onSubmit`. Open it with open(); the host owns it.
class PromptSheet : public QDialog {
    Q_OBJECT

public:
    PromptSheet(const QString &title, const QString &placeholder, const QString &initial,
                std::function<void(const QString &)> onSubmit, QWidget *parent = nullptr);

    // Leading and trailing tabs and Unicode space separators removed.
    static QString trimmedAnswer(const QString &text);

private:
    void submit();

    std::function<void(const QString &)> m_onSubmit;
    QLineEdit *m_field;
    QPushButton *m_ok;
};

} // namespace marlox
