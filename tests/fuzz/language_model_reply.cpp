// What a local model server answers: an error body, a structured answer, and an event
// stream arriving in pieces cut anywhere. A documented refusal (LanguageModelError) is
// an answer, not a finding; besides crashes, the stream read in two pieces must give
// the text it gives read whole.
#include "FuzzInput.h"
#include "platform/LanguageModelError.h"
#include "platform/LanguageModelReply.h"

namespace {

struct StreamOutcome {
    QString text;
    bool done = false;
    bool failed = false;
    friend bool operator==(const StreamOutcome &, const StreamOutcome &) = default;
};

StreamOutcome readStream(const QList<QByteArray> &pieces)
{
    StreamOutcome outcome;
    marlox::ChatStreamReader reader;
    try {
        for (const QByteArray &piece : pieces)
            reader.feed(piece);
    } catch (const marlox::LanguageModelError &) {
        outcome.failed = true;
    }
    outcome.text = reader.text();
    outcome.done = reader.done();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = body.isEmpty() ? 0 : qsizetype(data[0]) % (body.size() + 1);

    const LanguageModelError error = LanguageModelError::fromServerAnswer(400 + data[0] % 200, body);
    // The overflow is told by its kind; every other failure by its message.
    FUZZ_CHECK(error.kind() == LanguageModelError::Kind::exceededContextWindowSize || !error.message().isEmpty());

    const GenerationSchema schema{QStringLiteral("answer"),
                                  {{QStringLiteral("sql"), QString()}, {QStringLiteral("explanation"), QString()}}};
    try {
        QString content;
        const QJsonObject object = structuredAnswer(body, schema, content);
        FUZZ_CHECK(object.value(QStringLiteral("sql")).isString());
        FUZZ_CHECK(object.value(QStringLiteral("explanation")).isString());
    } catch (const LanguageModelError &) {
    }

    const StreamOutcome whole = readStream({body});
    // Once done or failed, the reader reads no further; a cut after that point changes
    // nothing either.
    FUZZ_CHECK(readStream({body.first(cut), body.sliced(cut)}) == whole);
    return 0;
}
