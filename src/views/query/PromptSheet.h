#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace marlox {

// Asks for one name: a title, a text field and Cancel / OK. OK (or Return) trims spaces
// and tabs from both ends, refuses an empty result, closes the sheet and then hands the
// text on. Open it with open(): it is window-modal.
class PromptSheet : public QDialog {
    Q_OBJECT

public:
    PromptSheet(const QString &title, const QString &placeholder, const QString &initial,
                std::function<void(const QString &)> onSubmit, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *okButton() const { return m_ok; }

    // Spaces and tabs only: a line break typed into the name is kept.
    static QString trimmedBlanks(const QString &text);

private:
    void submit();

    std::function<void(const QString &)> m_onSubmit;
    QLineEdit *m_field;
    QPushButton *m_ok;
};

} // namespace marlox
