#include "views/shared/ReadablePlaceholder.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Screen tests see the palette the program gives its windows: the program keeps its
// placeholder colour readable on the window and the fields, and so does every test here.
class AppPalette : public testing::Environment {
public:
    void SetUp() override
    {
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
            marlox::ReadablePlaceholder::keep(*application);
    }
};

const testing::Environment *const kAppPalette = testing::AddGlobalTestEnvironment(new AppPalette);

} // namespace
