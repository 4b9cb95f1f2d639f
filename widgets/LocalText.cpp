#include "widgets/LocalText.h"

#include "platform/TextCharset.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The converters for the program's character set, made anew when setlocale has changed it.
struct Converters {
    QByteArray charset;
    QStringDecoder decoder;
    QStringEncoder encoder;
};

Converters& ForTextCharset()
{
    static Converters converters;
    const char* charset = TextCharset();
    if (converters.charset != charset) {
        converters.charset = charset;
        constexpr auto kStateless = QStringConverter::Flag::Stateless;
        QStringDecoder decoder(charset, kStateless);
        QStringEncoder encoder(charset, kStateless);
        converters.decoder =
            decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringConverter::System, kStateless);
        converters.encoder =
            encoder.isValid() ? std::move(encoder) : QStringEncoder(QStringConverter::System, kStateless);
    }
    return converters;
}

} // namespace

QString ToDisplayText(std::string_view bytes)
{
    return ForTextCharset().decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string FromDisplayText(const QString& text)
{
    const QByteArray bytes = ForTextCharset().encoder.encode(text);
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
