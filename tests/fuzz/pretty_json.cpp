// Server values shown in the read-only JSON view: a JSON column, a MongoDB document, a
// plan. Besides crashes, the view's promise is checked: the pretty text is JSON again
// and holds the same value as the original.
#include "FuzzInput.h"
#include "model/PrettyJSON.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    const QString text = fuzz::text(data, size);
    const std::optional<QString> pretty = prettyJSON(text);
    if (!pretty)
        return 0;
    QJsonParseError error;
    const QJsonDocument original = QJsonDocument::fromJson(text.toUtf8());
    const QJsonDocument again = QJsonDocument::fromJson(pretty->toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(again == original);
    // Pretty of pretty changes nothing.
    FUZZ_CHECK(prettyJSON(*pretty) == pretty);
    return 0;
}
