#include "widgets/LocalText.h"

#include "platform/TextCharset.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <algorithm>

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

namespace {

constexpr std::size_t kHeadBytes = kMaxShownBytes / 2;
constexpr std::size_t kTailBytes = kMaxShownBytes - kHeadBytes;
// Bytes decoded beyond a cut, to tell a character or a cluster cut in two from one that ends there: a cluster
// as long as one that is kept, in the longest encoding of a character.
constexpr std::size_t kContextBytes = 4 * kMaxClusterCodePoints;

// Where the first kMaxClusterCodePoints code points of text[start, end) end, or end.
qsizetype KeptEnd(const QString& text, qsizetype start, qsizetype end)
{
    qsizetype kept = start;
    for (qsizetype points = 0; points < kMaxClusterCodePoints && kept < end; ++points)
        kept += text[kept].isHighSurrogate() && kept + 1 < end && text[kept + 1].isLowSurrogate() ? 2 : 1;
    return kept;
}

// Calls f(kept, end) for each grapheme cluster of text with more than kMaxClusterCodePoints code points: kept
// is where its first kMaxClusterCodePoints end, end where it ends. Stops where f returns false.
template <typename F>
void ForEachOverlongCluster(const QString& text, F&& f)
{
    // A cluster of no more code units has no more code points: most texts need no search for clusters.
    if (text.size() <= kMaxClusterCodePoints)
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        if (end - start <= kMaxClusterCodePoints)
            continue;
        const qsizetype kept = KeptEnd(text, start, end);
        if (kept < end && !f(kept, end))
            return;
    }
}

QString BoundClusters(const QString& text)
{
    QString bounded;
    qsizetype copied = 0;
    ForEachOverlongCluster(text, [&](qsizetype kept, qsizetype end) {
        bounded += QStringView(text).sliced(copied, kept - copied);
        bounded += QChar::ReplacementCharacter;
        copied = end;
        return true;
    });
    if (copied == 0)
        return text;
    bounded += QStringView(text).sliced(copied);
    return bounded;
}

qsizetype CommonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype CommonSuffix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

// The first kHeadBytes of bytes as whole clusters; a cluster cut there is left out, unless it is too long to be
// shown whole anyway. Characters that end before the cut decode alike with and without the bytes after it, so
// replacement characters of the text itself are kept.
QString ShownHead(std::string_view bytes)
{
    const QString context = ToDisplayText(bytes.substr(0, kHeadBytes + kContextBytes));
    qsizetype end = CommonPrefix(ToDisplayText(bytes.substr(0, kHeadBytes)), context);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, context);
    finder.setPosition(end);
    if (!finder.isAtBoundary()) {
        const qsizetype start = finder.toPreviousBoundary();
        if (KeptEnd(context, start, end) == end)
            end = start;
    }
    return context.first(end);
}

// The last kTailBytes of bytes from the first whole cluster on.
QString ShownTail(std::string_view bytes)
{
    const std::size_t cut = bytes.size() - kTailBytes;
    const QString context = ToDisplayText(bytes.substr(cut - kContextBytes));
    const qsizetype start = context.size() - CommonSuffix(ToDisplayText(bytes.substr(cut)), context);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, context);
    finder.setPosition(start);
    return context.sliced(finder.isAtBoundary() ? start : finder.toNextBoundary());
}

void PutOnOneLine(QString& text)
{
    for (QChar& c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
}

} // namespace

QString ToShownText(std::string_view bytes, LineBreaks breaks)
{
    // Head and tail both matter: the start of a path names the top node, its end the node found.
    QString text =
        bytes.size() <= kMaxShownBytes ? ToDisplayText(bytes) : ShownHead(bytes) + QChar(0x2026) + ShownTail(bytes);
    if (breaks == LineBreaks::AsBlanks)
        PutOnOneLine(text);
    return BoundClusters(text);
}

bool HasOverlongCluster(const QString& text)
{
    bool found = false;
    ForEachOverlongCluster(text, [&found](qsizetype, qsizetype) {
        found = true;
        return false;
    });
    return found;
}
