// Plain connection lists: a property list (XML or binary) or a JSON document whose top
// level is an array of dictionaries, or a dictionary holding one under "Connections".
//
// Only three levels matter here (the list, its dictionaries, their values), so the
// property-list readers never descend further: a nested array or dictionary inside an
// entry is just a value of another type. That keeps every reader free of recursion,
// whatever depth a file claims. Both readers are our own: the system's property-list
// library aborts the process on a key or text holding a NUL character. XML lists that
// declare entities are refused: a property list has no use for them.
#include "model/TablePlusImport.h"

#include "model/NumberText.h"

#include <QBuffer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <bit>
#include <cstring>
#include <vector>

namespace marlox {

namespace {

using Entries = QList<TablePlusEntry>;

[[noreturn]] void refuseLongList()
{
    throw TablePlusImport::Failure(TablePlusImport::ImportError::tooManyConnections);
}

TablePlusValue textValue(QString text)
{
    return {TablePlusValue::Type::text, std::move(text), false};
}

TablePlusValue booleanValue(bool on)
{
    return {TablePlusValue::Type::boolean, on ? QStringLiteral("1") : QStringLiteral("0"), on};
}

TablePlusValue integerValue(qint64 number)
{
    return {TablePlusValue::Type::number, QString::number(number), number != 0};
}

TablePlusValue realValue(double number)
{
    return {TablePlusValue::Type::number, shortestText(number), number != 0};
}

// ---- binary property lists ("bplist00"): a table of objects addressed by index.
class BinaryPlist {
public:
    explicit BinaryPlist(QByteArrayView data) : m_data(data) {}

    std::optional<Entries> entries()
    {
        if (!readTrailer())
            return std::nullopt;
        const std::optional<Marker> top = marker(m_topObject);
        if (!top)
            return std::nullopt;
        if (top->type == 0xD) {
            const std::optional<QList<std::pair<quint64, quint64>>> pairs = dictionary(m_topObject);
            if (!pairs)
                return std::nullopt;
            for (const char *wanted : {"Connections", "connections"}) {
                for (const auto &[key, value] : *pairs) {
                    if (string(key) == QLatin1StringView(wanted)) {
                        if (std::optional<Entries> found = list(value))
                            return found;
                        break;
                    }
                }
            }
            return std::nullopt;
        }
        return list(m_topObject);
    }

private:
    struct Marker {
        quint8 type;
        quint64 count; // elements, bytes or characters
        qsizetype body; // offset of what follows the marker and its count
    };

    bool readTrailer()
    {
        const qsizetype size = m_data.size();
        if (size < 8 + 32 || std::memcmp(m_data.data(), "bplist00", 8) != 0)
            return false;
        const qsizetype trailer = size - 32;
        m_offsetSize = quint8(m_data[trailer + 6]);
        m_referenceSize = quint8(m_data[trailer + 7]);
        m_objectCount = number(trailer + 8, 8);
        m_topObject = number(trailer + 16, 8);
        m_offsetTable = number(trailer + 24, 8);
        const auto validWidth = [](quint8 width) { return width == 1 || width == 2 || width == 4 || width == 8; };
        return validWidth(m_offsetSize) && validWidth(m_referenceSize) && m_topObject < m_objectCount
            && m_offsetTable < quint64(trailer) && m_objectCount <= (quint64(trailer) - m_offsetTable) / m_offsetSize;
    }

    // A big-endian unsigned number of `width` bytes at `offset` (bounds checked by callers).
    quint64 number(qsizetype offset, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | quint8(m_data[offset + i]);
        return value;
    }

    bool fits(qsizetype offset, quint64 length) const
    {
        return offset >= 0 && offset <= m_data.size() && length <= quint64(m_data.size() - offset);
    }

    std::optional<qsizetype> objectOffset(quint64 index) const
    {
        if (index >= m_objectCount)
            return std::nullopt;
        const quint64 offset = number(qsizetype(m_offsetTable + index * m_offsetSize), m_offsetSize);
        if (offset >= m_offsetTable)
            return std::nullopt;
        return qsizetype(offset);
    }

    std::optional<Marker> marker(quint64 index) const
    {
        const std::optional<qsizetype> offset = objectOffset(index);
        if (!offset)
            return std::nullopt;
        const quint8 byte = quint8(m_data[*offset]);
        Marker found{quint8(byte >> 4), quint64(byte & 0x0F), *offset + 1};
        const bool counted = found.type >= 0x4 && found.type != 0x8;
        if (counted && found.count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (!fits(found.body, 1) || quint8(m_data[found.body]) >> 4 != 0x1)
                return std::nullopt;
            const int width = 1 << (quint8(m_data[found.body]) & 0x0F);
            if (width > 8 || !fits(found.body + 1, quint64(width)))
                return std::nullopt;
            found.count = number(found.body + 1, width);
            found.body += 1 + width;
        }
        return found;
    }

    std::optional<QList<quint64>> references(const Marker &container, quint64 count) const
    {
        if (count > quint64(m_data.size()) || !fits(container.body, count * m_referenceSize))
            return std::nullopt;
        QList<quint64> refs;
        refs.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i)
            refs.append(number(container.body + qsizetype(i * m_referenceSize), m_referenceSize));
        return refs;
    }

    std::optional<QList<quint64>> array(quint64 index) const
    {
        const std::optional<Marker> found = marker(index);
        if (!found || found->type != 0xA)
            return std::nullopt;
        return references(*found, found->count);
    }

    std::optional<QList<std::pair<quint64, quint64>>> dictionary(quint64 index) const
    {
        const std::optional<Marker> found = marker(index);
        if (!found || found->type != 0xD || found->count > quint64(m_data.size()))
            return std::nullopt;
        const std::optional<QList<quint64>> refs = references(*found, found->count * 2);
        if (!refs)
            return std::nullopt;
        QList<std::pair<quint64, quint64>> pairs;
        for (qsizetype i = 0; i < qsizetype(found->count); ++i)
            pairs.append({refs->at(i), refs->at(i + qsizetype(found->count))});
        return pairs;
    }

    // Each string object is decoded once: keys and values of any number of entries may
    // all name the same long text, and decoding it for each would take time and memory
    // growing with the square of the file's size.
    std::optional<QString> string(quint64 index) const
    {
        if (const auto known = m_strings.constFind(index); known != m_strings.cend())
            return *known;
        std::optional<QString> decoded = decodeString(index);
        if (decoded)
            m_strings.insert(index, *decoded);
        return decoded;
    }

    std::optional<QString> decodeString(quint64 index) const
    {
        const std::optional<Marker> found = marker(index);
        if (!found)
            return std::nullopt;
        if (found->type == 0x5 && fits(found->body, found->count))
            return QString::fromLatin1(m_data.sliced(found->body, qsizetype(found->count)));
        if (found->type == 0x6 && found->count <= quint64(m_data.size()) && fits(found->body, found->count * 2)) {
            QStringDecoder utf16(QStringDecoder::Utf16BE);
            return utf16.decode(m_data.sliced(found->body, qsizetype(found->count * 2)));
        }
        return std::nullopt;
    }

    TablePlusValue value(quint64 index) const
    {
        const std::optional<Marker> found = marker(index);
        if (!found)
            return {};
        switch (found->type) {
        case 0x0:
            if (found->count == 0x8 || found->count == 0x9)
                return booleanValue(found->count == 0x9);
            return {};
        case 0x1: {
            const int width = 1 << found->count;
            if (width > 8 || !fits(found->body, quint64(width)))
                return {};
            // Eight-byte integers are signed; shorter ones are not, and fit either way.
            return integerValue(qint64(number(found->body, width)));
        }
        case 0x2: {
            const int width = 1 << found->count;
            if ((width != 4 && width != 8) || !fits(found->body, quint64(width)))
                return {};
            const quint64 bits = number(found->body, width);
            return realValue(width == 4 ? double(std::bit_cast<float>(quint32(bits))) : std::bit_cast<double>(bits));
        }
        case 0x5:
        case 0x6:
            if (std::optional<QString> text = string(index))
                return textValue(std::move(*text));
            return {};
        default: return {};
        }
    }

    std::optional<Entries> list(quint64 index) const
    {
        // A count the file cannot hold is a broken file, not a long list.
        if (const std::optional<Marker> found = marker(index); found && found->type == 0xA
            && found->count > quint64(TablePlusImport::maxEntries) && found->count <= quint64(m_data.size())
            && fits(found->body, found->count * m_referenceSize))
            refuseLongList();
        const std::optional<QList<quint64>> items = array(index);
        if (!items)
            return std::nullopt;
        Entries entries;
        // Entries may share one dictionary: without a budget, a small file could make
        // the reader walk the same large dictionary millions of times.
        qsizetype budget = m_data.size();
        for (const quint64 item : *items) {
            const std::optional<QList<std::pair<quint64, quint64>>> pairs = dictionary(item);
            if (!pairs || (budget -= pairs->size() + 1) < 0)
                return std::nullopt;
            TablePlusEntry entry;
            for (const auto &[key, value] : *pairs) {
                std::optional<QString> name = string(key);
                if (!name)
                    return std::nullopt;
                entry.append({std::move(*name), this->value(value)});
            }
            entries.append(std::move(entry));
        }
        return entries;
    }

    QByteArrayView m_data;
    quint8 m_offsetSize = 0;
    quint8 m_referenceSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
    mutable QHash<quint64, QString> m_strings;
};

// ---- XML property lists.
class XMLPlist {
public:
    // The reader pulls the bytes through a device, decoding them as it goes: given the
    // bytes at once, it would decode the whole file before the first element, so a list
    // refused after a few thousand entries would still cost twice the file in text.
    explicit XMLPlist(QByteArrayView data)
        : m_bytes(QByteArray::fromRawData(data.data(), data.size())), m_device(&m_bytes)
    {
        m_device.open(QIODevice::ReadOnly);
        m_xml.setDevice(&m_device);
    }

    std::optional<Entries> entries()
    {
        if (!plainProlog() || m_xml.name() != u"plist" || !nextElement())
            return std::nullopt;
        if (m_xml.name() == u"array")
            return list();
        if (m_xml.name() != u"dict")
            return std::nullopt;
        // A dictionary at the top: the first of "Connections" and "connections" that holds a list.
        std::optional<Entries> upper;
        std::optional<Entries> lower;
        while (nextElement()) {
            if (m_xml.name() != u"key")
                return std::nullopt;
            const QString key = elementText();
            if (!nextElement())
                return std::nullopt;
            if ((key == u"Connections" && !upper) || (key == u"connections" && !lower)) {
                std::optional<Entries> found = m_xml.name() == u"array" ? list() : (m_xml.skipCurrentElement(), std::nullopt);
                (key == u"Connections" ? upper : lower) = std::move(found);
            } else {
                m_xml.skipCurrentElement();
            }
            if (m_xml.hasError())
                return std::nullopt;
        }
        if (m_xml.hasError())
            return std::nullopt;
        return upper ? upper : lower;
    }

private:
    // The next start element inside the current one; false at its end or on an error.
    bool nextElement() { return m_xml.readNextStartElement(); }

    // The text of the current element. An element inside it, or a reference to an
    // entity nobody declared (which the XML reader would pass over as empty text),
    // makes the document unreadable.
    QString elementText()
    {
        QString text;
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters: text += m_xml.text(); break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction: break;
            case QXmlStreamReader::EndElement: return text;
            default:
                if (!m_xml.hasError())
                    m_xml.raiseError(QStringLiteral("not a property-list text"));
                return QString();
            }
        }
    }

    // Reads up to the root element. A property list only names its document type;
    // one that declares entities is refused, so that no text can grow by expansion
    // or pull in anything from outside the file.
    bool plainProlog()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement: return true;
            case QXmlStreamReader::DTD:
                if (!m_xml.entityDeclarations().isEmpty() || m_xml.text().contains(u"<!ENTITY"))
                    return false;
                break;
            default: break;
            }
        }
        return false;
    }

    std::optional<Entries> list()
    {
        Entries entries;
        while (nextElement()) {
            if (m_xml.name() != u"dict")
                return std::nullopt;
            if (entries.size() == TablePlusImport::maxEntries)
                refuseLongList();
            TablePlusEntry entry;
            while (nextElement()) {
                if (m_xml.name() != u"key")
                    return std::nullopt;
                QString key = elementText();
                if (!nextElement())
                    return std::nullopt;
                entry.append({std::move(key), value()});
            }
            if (m_xml.hasError())
                return std::nullopt;
            entries.append(std::move(entry));
        }
        if (m_xml.hasError())
            return std::nullopt;
        return entries;
    }

    TablePlusValue value()
    {
        const QStringView name = m_xml.name();
        if (name == u"true" || name == u"false") {
            const bool on = name == u"true";
            m_xml.skipCurrentElement();
            return booleanValue(on);
        }
        if (name == u"string")
            return textValue(elementText());
        if (name == u"integer") {
            const QString text = elementText().trimmed();
            if (const std::optional<qint64> number = parseInteger(text))
                return integerValue(*number);
            return {};
        }
        if (name == u"real") {
            if (const std::optional<double> number = parseDouble(elementText().trimmed()))
                return realValue(*number);
            return {};
        }
        m_xml.skipCurrentElement();
        return {};
    }

    QByteArray m_bytes;
    QBuffer m_device;
    QXmlStreamReader m_xml;
};

// Whether the bytes open with what only JSON opens with: "[" or "{", after an optional
// byte order mark and white space. Such bytes are no XML, and need not be read as XML.
bool opensLikeJSON(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    for (const char c : data) {
        if (c == '[' || c == '{')
            return true;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return false;
}

std::optional<Entries> fromPropertyList(QByteArrayView data)
{
    if (data.startsWith("bplist00"))
        return BinaryPlist(data).entries();
    if (opensLikeJSON(data))
        return std::nullopt;
    return XMLPlist(data).entries();
}

// ---- JSON.
TablePlusValue jsonValue(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::String: return textValue(json.toString());
    case QJsonValue::Bool: return booleanValue(json.toBool());
    case QJsonValue::Double: return realValue(json.toDouble());
    default: return {};
    }
}

std::optional<Entries> jsonEntries(const QJsonValue &json)
{
    if (!json.isArray())
        return std::nullopt;
    Entries entries;
    const QJsonArray array = json.toArray();
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonObject object = item.toObject();
        TablePlusEntry entry;
        for (auto it = object.begin(); it != object.end(); ++it)
            entry.append({it.key(), jsonValue(it.value())});
        entries.append(std::move(entry));
    }
    return entries;
}

// Walks the JSON text without building anything. The document form holds every value
// in many times the bytes of its text, so before it is built the list must fit: no array
// where entries live (the top-level one, or one directly in the top-level object) with
// more than maxEntries elements, and no more containers or values than such a list of
// real entries could hold.
void checkJSONFits(QByteArrayView data)
{
    constexpr qsizetype maxContainers = TablePlusImport::maxEntries * 8;
    constexpr qsizetype maxValues = TablePlusImport::maxEntries * 200;
    std::vector<char> open; // the enclosing containers, '[' or '{'
    qsizetype containers = 0;
    qsizetype values = 0;
    qsizetype elements = 0; // of the list being read where entries live
    bool inString = false;
    bool escaped = false;
    char previous = 0; // the last byte outside strings and white space
    const auto entriesLevel = [&] {
        return !open.empty() && open.back() == '[' && (open.size() == 1 || (open.size() == 2 && open.front() == '{'));
    };
    for (const char c : data) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        const bool startsValue = (previous == 0 || previous == '[' || previous == ',' || previous == ':')
            && c != ',' && c != ':' && c != ']' && c != '}';
        if (startsValue) {
            if (++values > maxValues)
                throw TablePlusImport::Failure(TablePlusImport::ImportError::invalidFile);
            if (entriesLevel() && ++elements > TablePlusImport::maxEntries)
                refuseLongList();
        }
        switch (c) {
        case '[':
        case '{':
            if (++containers > maxContainers)
                throw TablePlusImport::Failure(TablePlusImport::ImportError::invalidFile);
            open.push_back(c);
            if (entriesLevel())
                elements = 0;
            break;
        case ']':
        case '}':
            if (!open.empty())
                open.pop_back();
            break;
        case '"': inString = true; break;
        default: break;
        }
        previous = c;
    }
}

std::optional<Entries> fromJSON(QByteArrayView data)
{
    checkJSONFits(data);
    // Read in place: the bytes may be a deciphered export, which no copy should outlive.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(data.data(), data.size()));
    if (document.isArray())
        return jsonEntries(document.array());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Lower case first here: JSON lists write their keys that way.
    for (const QLatin1StringView key : {QLatin1StringView("connections"), QLatin1StringView("Connections")}) {
        if (std::optional<Entries> entries = jsonEntries(object.value(key)))
            return entries;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<TablePlusEntry>> TablePlusImport::entries(QByteArrayView data)
{
    if (std::optional<Entries> found = fromPropertyList(data))
        return found;
    return fromJSON(data);
}

} // namespace marlox
