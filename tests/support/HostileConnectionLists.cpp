/*
 * Builds connection lists that name very many entries in few bytes, each as one block in memory.
 * The JSON builder is given a size in bytes, the two property list builders a number of entries.
 */
#include "support/HostileConnectionLists.h"

namespace marlox::test {

namespace {

// Writes the highest byte first: 300 in a width of 4 becomes 00 00 01 2C.
void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

} // namespace

QByteArray jsonOfEmptyObjects(qsizetype bytes)
{
    QByteArray json;
    json.reserve(bytes);
    json.append('[');
    // A further element takes 3 bytes and the closing bracket 1, hence the 4. For 10 bytes the
    // size goes 1, 3, 6, 9, and the bracket makes 10; for 9 bytes it stops at 6 and the result has
    // 7.
    while (json.size() + 4 <= bytes)
        json.append(json.size() == 1 ? "{}" : ",{}");
    json.append(']');
    return json;
}

QByteArray xmlOfEmptyDictionaries(qsizetype count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>";
    xml.reserve(xml.size() + count * 7 + 20);
    for (qsizetype i = 0; i < count; ++i)
        xml.append("<dict/>");
    xml.append("</array></plist>\n");
    return xml;
}

QByteArray binaryOfOneSharedDictionary(qsizetype count)
{
    // Object 0: the array, its count as a 4-byte integer object, then `count` one-byte
    // references to object 1, an empty dictionary.
    QByteArray plist = "bplist00";
    const qsizetype arrayOffset = plist.size();
    plist.append(char(0xAF));
    plist.append(char(0x12));
    appendBigEndian(plist, quint64(count), 4);
    plist.append(QByteArray(count, char(1)));
    const qsizetype dictionaryOffset = plist.size();
    plist.append(char(0xD0));
    const qsizetype offsetTable = plist.size();
    appendBigEndian(plist, quint64(arrayOffset), 4);
    appendBigEndian(plist, quint64(dictionaryOffset), 4);
    // The trailer starts here and is always 32 bytes, found by counting back from the end, so its
    // fields must keep their order and width. The whole list takes `count` + 55 bytes.
    plist.append(QByteArray(6, '\0'));
    plist.append(char(4)); // offset width
    plist.append(char(1)); // reference width
    appendBigEndian(plist, 2, 8); // objects
    appendBigEndian(plist, 0, 8); // top object
    appendBigEndian(plist, quint64(offsetTable), 8);
    return plist;
}

} // namespace marlox::test
