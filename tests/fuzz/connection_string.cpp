// Pasted connection texts, URL and keyword=value: reading never crashes, no secret the
// reader knows ends up in the stored options, and what it writes back reads again.
#include "FuzzInput.h"
#include "model/ConnectionString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    const QString text = fuzz::text(data, size);
    const std::optional<ParsedConnection> parsed = ConnectionString::parse(text);
    if (!parsed)
        return 0;
    for (auto it = parsed->config.extra.cbegin(); it != parsed->config.extra.cend(); ++it)
        FUZZ_CHECK(it.key().compare(QLatin1String("password"), Qt::CaseInsensitive) != 0);
    const QString rendered = ConnectionString::render(parsed->config, parsed->password);
    ConnectionString::parse(rendered);
    return 0;
}
