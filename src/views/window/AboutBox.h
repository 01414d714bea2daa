#pragma once

#include <QDialog>

namespace marlox {

// Help > About Tovarin: the program's name, version and license.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

    // "LicenseRef-proprietary" reads "Proprietary"; an SPDX identifier stays as it is.
    static QString licenseName(const QString &identifier);
};

} // namespace marlox
