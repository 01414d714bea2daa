// Hostile plain lists: property lists whose tables point anywhere, counts that overflow,
// containers that hold themselves, entity declarations, and nesting deeper than any list
// needs. Each is refused as an invalid file or read within its bounds, never a crash.
#include "model/TablePlusImport.h"

#include <QList>

#include <gtest/gtest.h>

using namespace marlox;
using ImportError = TablePlusImport::ImportError;

namespace {

// Gives back the error of the Failure that parse throws, or nothing when the parse succeeds, so a
// list that is wrongly accepted also fails the comparison with an expected error. An exception of
// another type is not caught here and fails the test itself.
std::optional<ImportError> failureOf(QByteArrayView data)
{
    try {
        TablePlusImport::parse(data, {}, std::nullopt);
    } catch (const TablePlusImport::Failure &failure) {
        return failure.error;
    }
    return std::nullopt;
}

// Fills the bytes from last to first with the low eight bits of what remains, so unneeded leading
// bytes are zero and bits beyond the width are dropped: 400,000 in four bytes is 00 06 1A 80.
QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// A binary property list from the bytes of its objects; the trailer's fields can be set
// to lie about the objects.
struct BinaryList {
    // An object's index in this list is the number by which other objects refer to it.
    QList<QByteArray> objects;
    // Sets both the trailer's byte and the real width of the table's entries, so the two agree
    // even at an odd width such as 3.
    int offsetSize = 1;
    // Goes into the trailer only. The references inside the objects are raw bytes, which the
    // caller must write at this same width.
    int referenceSize = 1;
    // When empty, this and offsetTable take their true values in bytes(); a set value changes the
    // trailer alone, not the objects or the table.
    std::optional<quint64> objectCount;
    quint64 topObject = 0;
    std::optional<quint64> offsetTable;

    QByteArray bytes() const
    {
        QByteArray data("bplist00");
        QList<quint64> offsets;
        for (const QByteArray &object : objects) {
            // Offsets count from the start of the file, so the first object, right after the
            // eight-byte header, is at 8. Taking them from the actual lengths lets a test swap in
            // an object of another size and keep the table right.
            offsets.append(quint64(data.size()));
            data += object;
        }
        const quint64 table = quint64(data.size());
        for (const quint64 offset : offsets)
            data += bigEndian(offset, offsetSize);
        // The trailer is the last 32 bytes: six zeros, the two widths, then three eight-byte
        // numbers. A reader finds it from the end of the file, so nothing may follow it.
        data += QByteArray(6, '\0');
        data += char(offsetSize);
        data += char(referenceSize);
        data += bigEndian(objectCount.value_or(quint64(objects.size())), 8);
        data += bigEndian(topObject, 8);
        data += bigEndian(offsetTable.value_or(table), 8);
        return data;
    }
};

// An array of one dictionary {"Driver": "MySQL"}: objects 0 to 3.
BinaryList oneMySQLEntry()
{
    // The high half of a marker is the kind and the low half the count: A1 is an array of one
    // reference, D1 a dictionary of one key and one value reference, 56 a text of six characters.
    // The literal is split before "Driver" because D is a hex digit and would otherwise join the
    // escape.
    return BinaryList{{QByteArray("\xA1\x01", 2), QByteArray("\xD1\x02\x03", 3), QByteArray("\x56" "Driver"),
                       QByteArray("\x55" "MySQL")}};
}

// Works on its own copy of the list, and the index must already exist. The offsets follow the new
// length because bytes() computes them afterwards.
BinaryList withObject(BinaryList list, qsizetype index, const QByteArray &object)
{
    list.objects[index] = object;
    return list;
}

// A marker whose count follows as an eight-byte integer object.
QByteArray withLongCount(char type, quint64 count, const QByteArray &rest)
{
    // A low half of F says that the count follows as an integer object, and 13 marks an integer of
    // 2^3 = 8 bytes. Kind A with 2^62 becomes AF 13 40, seven zero bytes, then the rest.
    return QByteArray(1, char((type << 4) | 0x0F)) + '\x13' + bigEndian(count, 8) + rest;
}

// Both arguments go in unescaped, so entity references and elements in them stay live markup.
QByteArray xmlList(const QByteArray &doctype, const QByteArray &driver)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)" + doctype
        + "<plist version=\"1.0\"><array><dict><key>Driver</key><string>" + driver + "</string></dict></array></plist>";
}

} // namespace

TEST(TablePlusPropertyList, BinaryListsThatLieAreInvalid)
{
    // The unchanged list has to parse first; otherwise the cases below could be refused for a
    // reason they all share.
    ASSERT_EQ(TablePlusImport::parse(oneMySQLEntry().bytes(), {}, std::nullopt).value(0).config.kind, DatabaseKind::mysql);

    const auto trailer = [](auto change) {
        BinaryList list = oneMySQLEntry();
        change(list);
        return list.bytes();
    };
    const QByteArray pointingIntoTheTable = [] {
        QByteArray bytes = oneMySQLEntry().bytes();
        // The objects take 18 bytes after the header, so the table starts at 26, with four
        // one-byte entries before the trailer. Entry 2 changes from 13 to 26, which is inside the
        // file but not among the objects.
        const qsizetype table = bytes.size() - 32 - 4;
        bytes[table + 2] = char(table); // the name object placed on the offset table itself
        return bytes;
    }();
    // Each case breaks one thing in the good list. The huge counts are chosen to overflow: 2^63
    // pairs need 2^64 reference bytes, as do 2^63 UTF-16 characters, and that wraps to 0 in 64
    // bits, so a bounds check made after multiplying would pass. A count of 5 is the near miss,
    // reaching just one byte into the trailer.
    const struct {
        const char *title;
        QByteArray data;
    } cases[] = {
        {"object count beyond any table", trailer([](BinaryList &l) { l.objectCount = ~quint64(0); })},
        {"object count one too many", trailer([](BinaryList &l) { l.objectCount = 5; })},
        {"top object past the count", trailer([](BinaryList &l) { l.topObject = 4; })},
        {"offset table past the end", trailer([](BinaryList &l) { l.offsetTable = 1u << 20; })},
        {"offset table at the last byte", trailer([](BinaryList &l) { l.offsetTable = ~quint64(0); })},
        {"offset width 3", trailer([](BinaryList &l) { l.offsetSize = 3; })},
        {"reference width 0", trailer([](BinaryList &l) { l.referenceSize = 0; })},
        {"an object placed in the offset table", pointingIntoTheTable},
        {"an array that holds itself", withObject(oneMySQLEntry(), 0, QByteArray("\xA1\x00", 2)).bytes()},
        {"a reference past the objects", withObject(oneMySQLEntry(), 0, QByteArray("\xA1\x09", 2)).bytes()},
        {"an array counting 2^62 items", withObject(oneMySQLEntry(), 0, withLongCount(0xA, 1ull << 62, "\x01")).bytes()},
        {"an array counting 2^64 - 1 items", withObject(oneMySQLEntry(), 0, withLongCount(0xA, ~0ull, "\x01")).bytes()},
        {"a dictionary counting 2^63 pairs",
         withObject(oneMySQLEntry(), 1, withLongCount(0xD, 1ull << 63, "\x02\x03")).bytes()},
        {"a count whose marker is no integer",
         withObject(oneMySQLEntry(), 0, QByteArray("\xAF\x56\x01\x01", 4)).bytes()},
        {"a count sixteen bytes wide", withObject(oneMySQLEntry(), 0, QByteArray("\xAF\x14\x01\x01", 4)).bytes()},
        {"a key longer than the file", withObject(oneMySQLEntry(), 2, QByteArray("\x5F\x10\xFF" "Driver")).bytes()},
        {"a UTF-16 key counting 2^63 characters",
         withObject(oneMySQLEntry(), 2, withLongCount(0x6, 1ull << 63, "D")).bytes()},
        {"a key that is a number", withObject(oneMySQLEntry(), 2, QByteArray("\x10\x05", 2)).bytes()},
        {"an entry that is a text", withObject(oneMySQLEntry(), 1, QByteArray("\x51x", 2)).bytes()},
        {"the header alone", QByteArray("bplist00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(failureOf(c.data), ImportError::invalidFile);
    }
}

// Values of unexpected or broken kinds are absent values, not a broken file.
TEST(TablePlusPropertyList, BinaryValuesOutOfBoundsAreAbsent)
{
    // Here the fault lies in the value of "Driver" alone, so the entry must survive with "?" as
    // its driver. The first text claims 127 characters, more than the whole file has.
    const struct {
        const char *title;
        QByteArray value;
    } cases[] = {
        {"a text longer than the file", QByteArray("\x5F\x10\x7F" "MySQL")},
        {"an integer sixteen bytes wide", QByteArray("\x14\x01\x02", 3)},
        {"a real of two bytes", QByteArray("\x21\x40\x00", 3)},
        {"a date", QByteArray("\x33\x41\xC0\x00\x00\x00\x00\x00\x00", 9)},
        {"the array itself", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        BinaryList list = oneMySQLEntry();
        // An empty value stands for the case that needs a changed reference instead of changed
        // bytes: the dictionary's value becomes object 0, the array that contains it.
        if (c.value.isEmpty())
            list.objects[1] = QByteArray("\xD1\x02\x00", 3);
        else
            list.objects[3] = c.value;
        const QList<TablePlusImport::Candidate> candidates = TablePlusImport::parse(list.bytes(), {}, std::nullopt);
        ASSERT_EQ(candidates.size(), 1);
        EXPECT_EQ(candidates[0].driver, QStringLiteral("?"));
    }
}

// Every key and value of a large entry names one long text: read once, not once per use
// (which would take hours and gigabytes).
TEST(TablePlusPropertyList, ATextSharedByManyKeysIsDecodedOnce)
{
    // The 800,000 references to one text of 8 MiB would come to about 6.7 TB if it were decoded at
    // each use.
    constexpr quint64 pairs = 400'000;
    BinaryList list;
    // Must match the four-byte references written below. The offsets need more than one byte too,
    // since the text starts at 3,200,019.
    list.referenceSize = 4;
    list.offsetSize = 4;
    QByteArray dictionary(1, '\xDF');
    dictionary += '\x12' + bigEndian(pairs, 4);
    // A dictionary holds all its key references first and then all its value references; here both
    // halves name object 2.
    for (quint64 i = 0; i < 2 * pairs; ++i)
        dictionary += bigEndian(2, 4);
    const QByteArray text(8 * 1024 * 1024, 'k');
    // The explicit length is needed because the reference contains zero bytes, which would end the
    // literal early.
    list.objects = {QByteArray("\xA1\x00\x00\x00\x01", 5), dictionary,
                    QByteArray("\x5F\x13", 2) + bigEndian(quint64(text.size()), 8) + text};
    const QByteArray bytes = list.bytes();
    ASSERT_LE(bytes.size(), TablePlusImport::maxExportSize);

    const QList<TablePlusImport::Candidate> candidates = TablePlusImport::parse(bytes, {}, std::nullopt);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].driver, QStringLiteral("?"));
}

TEST(TablePlusPropertyList, XMLEntitiesAreNeverExpanded)
{
    // Each entity refers ten times to the one before it, so the expanded length grows tenfold per
    // step: a is 10 letters, b is 100, c is 1,000.
    QByteArray laughs = "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">";
    for (char name = 'b'; name <= 'j'; ++name)
        laughs += QByteArray("<!ENTITY ") + name + " \"" + QByteArray("&") + char(name - 1) + ";" + "&" + char(name - 1)
            + ";&" + char(name - 1) + ";&" + char(name - 1) + ";&" + char(name - 1) + ";&" + char(name - 1) + ";&"
            + char(name - 1) + ";&" + char(name - 1) + ";&" + char(name - 1) + ";&" + char(name - 1) + ";\">";
    laughs += "]>";
    const QByteArray appleDoctype =
        R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)";

    // The unused entity shows that a declaration alone is enough for refusal, while the usual
    // document type, which declares nothing inside, and the built-in references must go on
    // working.
    const struct {
        const char *title;
        QByteArray data;
        std::optional<QString> driver; // nothing: an invalid file
    } cases[] = {
        {"the usual document type", xmlList(appleDoctype, "MySQL"), QStringLiteral("MySQL")},
        {"predefined entities and character references", xmlList(appleDoctype, "My&amp;SQL&#x21;&#33;"),
         QStringLiteral("My&SQL!!")},
        {"an entity declared inside", xmlList("<!DOCTYPE plist [<!ENTITY d \"MySQL\">]>", "&d;"), std::nullopt},
        {"a declared entity left unused", xmlList("<!DOCTYPE plist [<!ENTITY d \"MySQL\">]>", "MySQL"), std::nullopt},
        {"nested entities a billion letters long", xmlList(laughs, "&j;"), std::nullopt},
        {"an entity naming a file", xmlList("<!DOCTYPE plist [<!ENTITY d SYSTEM \"file:///etc/hostname\">]>", "&d;"),
         std::nullopt},
        {"a parameter entity naming a file",
         xmlList("<!DOCTYPE plist [<!ENTITY % d SYSTEM \"file:///etc/hostname\"> %d;]>", "MySQL"), std::nullopt},
        {"an entity never declared", xmlList(appleDoctype, "&d;"), std::nullopt},
        {"an element inside a text", xmlList(QByteArray(), "<b>MySQL</b>"), std::nullopt},
        {"an unclosed list", QByteArray("<plist><array><dict><key>Driver</key><string>MySQL</string></dict>"),
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        if (!c.driver) {
            EXPECT_EQ(failureOf(c.data), ImportError::invalidFile);
            continue;
        }
        const QList<TablePlusImport::Candidate> candidates = TablePlusImport::parse(c.data, {}, std::nullopt);
        ASSERT_EQ(candidates.size(), 1);
        EXPECT_EQ(candidates[0].driver, *c.driver);
    }
}

// Lists never need more than three levels; deeper values are skipped without recursion
// and documents deeper than their parsers allow are invalid.
TEST(TablePlusPropertyList, DeepNestingIsSkippedOrRefused)
{
    constexpr int depth = 200'000;
    // The deep value comes before "Driver", so the driver is found only if skipping ends exactly
    // at the matching close tag.
    const QByteArray deepValue = QByteArray("<key>Nested</key>") + QByteArray("<array>").repeated(depth)
        + QByteArray("</array>").repeated(depth);
    const QByteArray xml = "<plist><array><dict>" + deepValue
        + "<key>Driver</key><string>SQLite</string></dict></array></plist>";
    const QList<TablePlusImport::Candidate> candidates = TablePlusImport::parse(xml, {}, std::nullopt);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].config.kind, DatabaseKind::sqlite);

    EXPECT_EQ(failureOf(QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth)), ImportError::invalidFile);
    // The outer shape is a proper list with one entry and only the value is deep. Unlike the XML
    // above, where such a value is skipped, this refuses the whole document.
    EXPECT_EQ(failureOf("[{\"Driver\": " + QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth) + "}]"),
              ImportError::invalidFile);
}
