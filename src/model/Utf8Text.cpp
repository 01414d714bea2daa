/*
 * Decodes UTF-8 into a QString, using a decoder that keeps the leading mark when there is one.
 */
#include "model/Utf8Text.h"

#include <QStringDecoder>

namespace marlox {

QString utf8Text(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace marlox
