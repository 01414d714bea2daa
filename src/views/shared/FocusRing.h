#pragma once

#include <QPointer>
#include <QWidget>

namespace marlox {

// The accent-coloured ring, two points wide, that a search field's frame shows while it
// has the keyboard, drawn around a list, tree or grid that has it: the style marks such a
// view's focus only on its current item, and a view without one showed nothing.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    // Follows the keyboard in every window of the application from now on.
    static void install();

    // Whether `control` gets the ring while it has the keyboard.
    static bool marks(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FocusRing(QWidget *control);
    // Puts the ring around the widget that now has the keyboard, or takes it away.
    static void follow(QWidget *focus);
};

} // namespace marlox
