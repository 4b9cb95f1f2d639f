#include "widgets/LocalText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <langinfo.h>

namespace {

// The locale's character set as setlocale(LC_ALL, "") chose it, which the application object does.
QByteArray LocaleCharset()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? QByteArray(codeset) : QByteArray("UTF-8");
}

QStringDecoder& Decoder()
{
    static QStringDecoder decoder = [] {
        QStringDecoder named(LocaleCharset().constData(), QStringConverter::Flag::Stateless);
        return named.isValid() ? std::move(named)
                               : QStringDecoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    }();
    return decoder;
}

QStringEncoder& Encoder()
{
    static QStringEncoder encoder = [] {
        QStringEncoder named(LocaleCharset().constData(), QStringConverter::Flag::Stateless);
        return named.isValid() ? std::move(named)
                               : QStringEncoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    }();
    return encoder;
}

} // namespace

QString ToDisplayText(std::string_view bytes)
{
    return Decoder().decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string FromDisplayText(const QString& text)
{
    const QByteArray bytes = Encoder().encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString ToShownText(std::string_view bytes)
{
    if (bytes.size() <= kMaxShownBytes)
        return ToDisplayText(bytes);
    QString text = ToDisplayText(bytes.substr(0, kMaxShownBytes));
    // The cut may have split a character, which decodes as a replacement character.
    if (text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    return text + QChar(0x2026);
}
