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
    // Head and tail both matter: the start of a path names the top node, its end the node found.
    constexpr std::size_t kHead = kMaxShownBytes / 2;
    QString head = ToDisplayText(bytes.substr(0, kHead));
    QString tail = ToDisplayText(bytes.substr(bytes.size() - (kMaxShownBytes - kHead)));
    // A cut through a character leaves up to three bytes of it, which decode as replacement characters.
    constexpr qsizetype kMaxBrokenBytes = 3;
    for (qsizetype k = 0; k < kMaxBrokenBytes && head.endsWith(QChar::ReplacementCharacter); ++k)
        head.chop(1);
    qsizetype broken = 0;
    while (broken < kMaxBrokenBytes && broken < tail.size() && tail[broken] == QChar::ReplacementCharacter)
        ++broken;
    return head + QChar(0x2026) + tail.mid(broken);
}

QString ToOneLine(QString text)
{
    for (QChar& c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}
