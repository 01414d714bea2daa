// Feeds arbitrary text to the MongoDB shell-command reader: splitting, parsing and the
// Extended JSON rewrite must never crash, hang or read out of bounds, whatever the
// user types. A parse failure is an answer, not a finding.
#include "model/MongoCommandParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    using marlox::MongoCommandParser;

    MongoCommandParser::normalizeJSON(text);
    MongoCommandParser::splitArgs(text);
    MongoCommandParser::unquoteName(text);
    for (const QString &command : MongoCommandParser::splitCommands(text)) {
        try {
            MongoCommandParser::parse(command);
        } catch (const MongoCommandParser::ParseError &) {
        }
    }
    // Most random text never starts like a command; give the segment scanner its share.
    try {
        MongoCommandParser::parse(QStringLiteral("db.") + text);
    } catch (const MongoCommandParser::ParseError &) {
    }
    return 0;
}
