#include "views/shared/AppStyle.h"
#include "views/shared/FocusRing.h"
#include "views/shared/KeyboardFocus.h"
#include "views/shared/ReadablePalette.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Screen tests see the style and palette the program gives its windows: the program's
// style over the desktop's, and its placeholder colour kept readable on the window and
// the fields.
class AppPalette : public testing::Environment {
public:
    void SetUp() override
    {
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            marlox::AppStyle::install();
            marlox::FocusRing::install();
            marlox::KeyboardFocus::install();
            marlox::ReadablePalette::keep(*application);
        }
    }
};

const testing::Environment *const kAppPalette = testing::AddGlobalTestEnvironment(new AppPalette);

} // namespace
